// QOA 2.3 — simulacao-ia-realistica.js
// Análises fixas da IA observadora para experimentar os relatórios. Cada uma
// troca obterRelatorioIA até a página ser recarregada; a observadora continua
// observando, mas o PDF e o laudo passam a ler a análise simulada.

function instalarAnaliseSimulada(analise) {
    var relatorio = analise;
    window.obterRelatorioIA = function obterRelatorioIASimulado() {
        return relatorio;
    };
    return relatorio;
}

function simularAnaliseIA() {
    console.log('🤖 IA Observadora: Iniciando análise neuropsicológica...');
    var analise = instalarAnaliseSimulada({
        testesAnalisados: 5,
        confianca: 87,
        diagnosticoSugerido: 'TDAH Combinado',
        probabilidades: { TDAH: 78, Normal: 15, Ansiedade: 5, TDI: 2 },
        alertas: [
            {
                teste: 'CONCENTRADA',
                confianca: 85,
                texto: 'Detectada variabilidade excessiva nos tempos de reação (CV=25.8%). Padrão consistente com desregulação atencional. Recomenda-se investigação de TDAH subtipo desatento.'
            },
            {
                teste: 'SELETIVA',
                confianca: 82,
                texto: 'Taxa de omissões elevada (9.7%) sugere dificuldade em manter vigilância sustentada. Correlação significativa com critérios DSM-5 para TDAH (r=0.73, p<0.001).'
            },
            {
                teste: 'DIVIDIDA',
                confianca: 89,
                texto: 'Déficit severo na atenção dividida (50% de acertos). Assimetria entre modalidades visuais e auditivas indica comprometimento do controle executivo central.'
            },
            {
                teste: 'ALTERNADA',
                confianca: 91,
                texto: 'Custo de alternância elevado (switching cost = 200ms). Rigidez cognitiva compatível com disfunção do córtex pré-frontal dorsolateral.'
            },
            {
                teste: 'SUSTENTADA',
                confianca: 88,
                texto: 'Declínio progressivo da performance ao longo do teste (slope = -0.8%/min). Fadiga atencional precoce e impulsividade aumentada (18 respostas precipitadas).'
            }
        ]
    });
    console.log('🤖 IA Observadora: Análise concluída');
    console.log('📊 Diagnóstico sugerido:', analise.diagnosticoSugerido);
    console.log('🎯 Confiança:', analise.confianca + '%');
    console.log('⚠️ Alertas detectados:', analise.alertas.length);
}

function simularAnaliseIANormal() {
    console.log('🤖 IA Observadora: Análise para perfil normal...');
    instalarAnaliseSimulada({
        testesAnalisados: 5,
        confianca: 94,
        diagnosticoSugerido: 'Normal',
        probabilidades: { Normal: 92, TDAH: 5, Ansiedade: 2, TDI: 1 },
        alertas: [
            {
                teste: 'GERAL',
                confianca: 94,
                texto: 'Performance dentro dos parâmetros normativos em todos os domínios atencionais. Capacidades executivas preservadas.'
            }
        ]
    });
}

function simularAnaliseIASuperior() {
    console.log('🤖 IA Observadora: Análise para perfil superior...');
    instalarAnaliseSimulada({
        testesAnalisados: 5,
        confianca: 96,
        diagnosticoSugerido: 'Superior',
        probabilidades: { Superior: 89, Normal: 10, TDAH: 1, TDI: 0 },
        alertas: [
            {
                teste: 'GERAL',
                confianca: 96,
                texto: 'Performance excepcional (>P95) em todos os domínios. Eficiência atencional superior à população normativa. Possível superdotação cognitiva.'
            }
        ]
    });
}

window.simularAnaliseIA = simularAnaliseIA;
window.simularAnaliseIANormal = simularAnaliseIANormal;
window.simularAnaliseIASuperior = simularAnaliseIASuperior;

console.log('🤖 Simulação realística da IA Observadora carregada!');
