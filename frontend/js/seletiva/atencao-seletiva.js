// QOA 2.3 — fluxo do teste de atenção seletiva
