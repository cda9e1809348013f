// QOA 2.3 — configurações do teste de atenção sustentada por faixa etária
