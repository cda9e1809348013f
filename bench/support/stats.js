// Figures shared by the benchmarks.

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

// The smallest value with at least q of the values at or below it.
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
}

// Distribution of a sample: quantiles by the nearest rank, SD of the population.
function summary(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const n = s.length;
  const mean = s.reduce((a, b) => a + b, 0) / n;
  const sd = Math.sqrt(s.reduce((a, x) => a + (x - mean) ** 2, 0) / n);
  const q = (p) => s[Math.min(n - 1, Math.floor(p * (n - 1) + 0.5))];
  return { n, median: q(0.5), mean, sd, min: s[0], p90: q(0.9), max: s[n - 1] };
}

// `--name N` from the command line, as a number.
function numberOption(name, dflt, argv = process.argv.slice(2)) {
  const i = argv.indexOf(name);
  return i >= 0 ? Number(argv[i + 1]) : dflt;
}

module.exports = { median, quantile, summary, numberOption };
