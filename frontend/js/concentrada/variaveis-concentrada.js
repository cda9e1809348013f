// QOA 2.3 — configurações do teste de atenção concentrada por faixa etária
