// QOA 2.3 — painel-controle.js
