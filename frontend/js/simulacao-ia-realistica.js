// QOA 2.3 — simulacao-ia-realistica.js
