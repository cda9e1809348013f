// QOA 2.3 — dados-simulados.js
