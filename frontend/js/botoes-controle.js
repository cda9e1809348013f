// QOA 2.3 — botoes-controle.js
