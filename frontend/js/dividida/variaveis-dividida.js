// QOA 2.3 — configurações do teste de atenção dividida por faixa etária
