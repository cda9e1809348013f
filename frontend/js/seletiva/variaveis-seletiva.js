// QOA 2.3 — configurações do teste de atenção seletiva por faixa etária
