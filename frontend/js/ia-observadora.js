// QOA 2.3 — ia-observadora.js
