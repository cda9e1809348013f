// A stand-in for the desktop shell's host object `window.__NATIVO__`, run in the
// page before its scripts (page.addInitScript). Files live in memory; the
// commands answer with the native side's texts. Tests steer it through
// `window.__stubHost`:
//   files            { path: text }           what ler_arquivo reads and the writes leave
//   binaries         { path: base64 }         what the two PDF commands wrote
//   calls            [{ cmd, args }]          every invoke, in order
//   failures         { cmd: errorText }       the next call of cmd rejects with it (once)
//   aiKey            text                     what get_ai_key answers
//   documentDir, desktopDir                  the known folders ('' = not available)
//   saveDialogAnswer path or null            what dialog.save resolves with
//   saveDialogCalls  [options]
//   confirmAnswers   [bool]                   answers of dialog.confirm/ask, in turn (default true)
//   dialogs          [{ kind, message, options }]
//   aiOrigin         the AI service origin the host hands the page (config.aiOrigin)
//   operationsOpen   operations the page holds (core.hold) that have not settled
//   holds            [{ kind, patient }]       what each core.hold was told, in order
//   leave()          the program sets out to leave: core.whenLeaving() resolves
//   holdDownloads    true: core.expectDownload() waits for takeDownload() (by
//                                              default the download is taken at once)
//   takeDownload()   the native side takes the next download waited for
//   interrupted      [{ kind, patient }]       what core.interrupted() gives, once
//   gates            { cmd: promise }          set from the page: the next call of
//                                              cmd waits for that promise (once)
//   changesAfterRead { path: [text] }          another program's writes: once a read of
//                                              path has been answered, the file becomes
//                                              the next text of the list
//   changesBeforeWrite { path: [text] }        likewise, each landing as the page's next
//                                              history write of path arrives
//   otherWrite(path, text)                     another program writes the file now (the
//                                              page's clock): estado_arquivo sees it changed
//   changedAt        { path: ms }               when another program last wrote each file
//                                              (page clock); a file never written so counts
//                                              as changed long ago
(function installStubHost(config) {
  const MISSING = 'Erro ao ler: No such file or directory (os error 2)';
  const CHANGED = 'Erro ao salvar: o arquivo foi alterado por outro programa depois de lido';
  const stub = {
    files: {},
    binaries: {},
    calls: [],
    failures: {},
    aiKey: '',
    documentDir: '/home/teste/Documents',
    desktopDir: '/home/teste/Desktop',
    saveDialogAnswer: null,
    saveDialogCalls: [],
    confirmAnswers: [],
    dialogs: [],
    aiOrigin: 'https://generativelanguage.googleapis.com',
    operationsOpen: 0,
    holds: [],
    holdDownloads: false,
    interrupted: [],
    gates: {},
    changesAfterRead: {},
    changedAt: {},
    changesBeforeWrite: {},
    ...config,
  };
  // Each write of a file, by the page or by another program, gives it a new
  // modification time, now by the page's clock; the page's own last history
  // write is remembered as the native side remembers it.
  const writes = {};
  const ownWrite = {};
  const wrote = (path) => {
    writes[path] = (writes[path] || 0) + 1;
    stub.changedAt[path] = Date.now();
  };
  stub.otherWrite = (path, text) => {
    stub.files[path] = text;
    wrote(path);
  };
  let leaving = false;
  const leavingWaiters = [];
  stub.leave = () => {
    leaving = true;
    leavingWaiters.splice(0).forEach((resolve) => resolve());
  };
  const downloadWaiters = [];
  stub.takeDownload = () => {
    const next = downloadWaiters.shift();
    if (next) next(true);
  };
  window.__stubHost = stub;

  // Folder joining as the native side does it (drive letters and network paths
  // replace the folder; otherwise one separator between the two).
  function join(folder, name) {
    if (/^[A-Za-z]:/.test(name) || /^\\\\/.test(name) || name.startsWith('/')) return name;
    if (folder.endsWith('/') || folder.endsWith('\\')) return folder + name;
    return folder + '/' + name;
  }

  function payloadOf(dataUrl) {
    const parts = String(dataUrl).split(',');
    if (parts.length < 2) throw 'Data URL inválido';
    return parts[1];
  }

  const commands = {
    get_ai_key: () => stub.aiKey,
    ler_arquivo: ({ caminho }) => {
      if (!(caminho in stub.files)) throw MISSING;
      const texto = stub.files[caminho];
      const changes = stub.changesAfterRead[caminho];
      if (changes && changes.length) stub.otherWrite(caminho, changes.shift());
      return texto;
    },
    estado_arquivo: ({ caminho }) => {
      if (!(caminho in stub.files)) return JSON.stringify({ existe: false });
      const texto = stub.files[caminho];
      const modificado = String(writes[caminho] || 0);
      return JSON.stringify({
        existe: true, identidade: '1:1', tamanho: texto.length, modificado, alterado: modificado,
        mudouHaMs: caminho in stub.changedAt ? Date.now() - stub.changedAt[caminho] : 86_400_000,
        propria: ownWrite[caminho] === `${modificado}:${texto.length}`,
      });
    },
    // With versaoLida, written only while the file still holds what was read (the
    // mark is the page's own; the native tests hold it to the native one).
    salvar_historico_json: async ({ caminho, conteudo, versaoLida }) => {
      const changes = stub.changesBeforeWrite[caminho];
      if (changes && changes.length) stub.otherWrite(caminho, changes.shift());
      if (versaoLida !== undefined) {
        const agora = caminho in stub.files ? await window._marcaDoTexto(stub.files[caminho]) : 'ausente';
        if (agora !== versaoLida) throw CHANGED;
      }
      stub.files[caminho] = conteudo;
      wrote(caminho);
      ownWrite[caminho] = `${writes[caminho]}:${conteudo.length}`;
      return caminho;
    },
    guardar_copia_historico: ({ caminho, conteudo }) => {
      if (caminho in stub.files) throw 'Erro ao salvar: File exists (os error 17)';
      stub.files[caminho] = conteudo;
      return caminho;
    },
    salvar_resultados: ({ nomeArquivo, conteudo }) => {
      if (!stub.desktopDir) throw 'Não foi possível encontrar a área de trabalho';
      const path = join(stub.desktopDir, nomeArquivo);
      stub.files[path] = conteudo;
      wrote(path);
      return path;
    },
    salvar_pdf_desktop: ({ nomeArquivo, dataUrl }) => {
      const path = join(join(stub.documentDir || '.', 'QOA'), nomeArquivo);
      stub.binaries[path] = payloadOf(dataUrl);
      return path;
    },
    salvar_pdf_path: ({ path, dataUrl }) => {
      stub.binaries[path] = payloadOf(dataUrl);
      return path;
    },
  };

  async function invoke(cmd, args = {}) {
    stub.calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
    if (stub.gates[cmd]) {
      const gate = stub.gates[cmd];
      delete stub.gates[cmd];
      await gate;
    }
    if (Object.prototype.hasOwnProperty.call(stub.failures, cmd)) {
      const text = stub.failures[cmd];
      delete stub.failures[cmd];
      throw text;
    }
    if (!commands[cmd]) throw `Command ${cmd} not found`;
    return commands[cmd](args);
  }

  function nextAnswer(kind, message, options) {
    stub.dialogs.push({ kind, message, options });
    return Promise.resolve(stub.confirmAnswers.length ? stub.confirmAnswers.shift() : true);
  }

  window.__NATIVO__ = {
    config: { aiOrigin: stub.aiOrigin },
    core: {
      invoke,
      hold: (operation, what) => {
        stub.holds.push({ kind: (what && what.kind) || '', patient: (what && what.patient) || '' });
        stub.operationsOpen++;
        const done = () => { stub.operationsOpen--; };
        Promise.resolve(operation).then(done, done);
        return operation;
      },
      whenLeaving: () => new Promise((resolve) => {
        if (leaving) resolve();
        else leavingWaiters.push(resolve);
      }),
      expectDownload: () => new Promise((resolve) => {
        if (!stub.holdDownloads) resolve(true);
        else downloadWaiters.push(resolve);
      }),
      interrupted: async () => stub.interrupted.splice(0),
    },
    path: { documentDir: async () => stub.documentDir },
    dialog: {
      save: async (options) => {
        stub.saveDialogCalls.push(options || null);
        return stub.saveDialogAnswer;
      },
      confirm: (message, options) => nextAnswer('confirm', message, options),
      ask: (message, options) => nextAnswer('ask', message, options),
    },
  };
});
