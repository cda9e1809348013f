// QOA 2.3 — validacao-campos.js
