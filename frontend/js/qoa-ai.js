// QOA 2.3 — qoa-ai.js
