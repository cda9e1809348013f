// QOA 2.3 — nativo-bridge.js
