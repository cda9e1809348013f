// Steps a test takes inside the page the way the page itself takes them: a call
// on the host object.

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

module.exports = { invoke };
