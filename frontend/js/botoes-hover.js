// QOA 2.3 — botoes-hover.js
