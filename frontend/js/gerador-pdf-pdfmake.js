// QOA 2.3 — armazenamento dos resultados e relatório em PDF

// ===== Armazenamento dos resultados e dados do paciente =====

// ===== Relatório em PDF =====
