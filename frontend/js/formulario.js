// QOA 2.3 — formulario.js
