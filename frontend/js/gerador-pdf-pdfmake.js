// QOA 2.3 — gerador-pdf-pdfmake.js
