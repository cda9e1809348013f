// QOA 2.3 — configurações do teste de atenção alternada por faixa etária
