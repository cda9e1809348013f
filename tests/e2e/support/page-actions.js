// Steps a test takes inside the page the way the page itself takes them: a call
// on the host object, a download through a link.

// `cmd` on the host object with `args`, as { ok, value } (and the error's type
// when it fails). `args` 'bytes' sends three raw bytes instead, which JSON
// cannot carry from here.
const invoke = (page, cmd, args) => page.evaluate(async ([c, a, bytes]) => {
  try {
    const value = await window.__NATIVO__.core.invoke(c, bytes ? new Uint8Array([1, 2, 3]) : a);
    return { ok: true, value };
  } catch (err) {
    return { ok: false, value: err, type: typeof err };
  }
}, [cmd, args, args === 'bytes']);

// One page download of the text 'conteúdo' for each of `names`, in order and in
// one go, as the page falls back on for its files; resolves once the clicks are made.
const downloadBlobs = (page, names) => page.evaluate((list) => {
  for (const name of list) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob(['conteúdo'], { type: 'application/octet-stream' }));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
  }
}, names);

module.exports = { invoke, downloadBlobs };
