// Patient form: test identifier, age, masks, blur checks, gender field and the
// start button's refusals.
const { test, expect } = require('../support/fixtures');
const { fillForm } = require('./helpers');

test.describe('test identifier', () => {
  const cases = [
    ['Paciente Teste', '1990-05-15', 'P2T3MM64'],
    ['123', '2000-01-01', 'P1O4IAWE'],
    ['Ônix Teste', '1985-12-31', 'PWND26Q'],
    ['Ab', '2010-03-07', 'P5F8QG6'],
    ['  Ab-c d', '2010-03-07', 'P10WS4SJ'],
    // accents, case, non-letters and what follows the third letter do not count
    ['PÂC', '1990-05-15', 'P2T3MM64'],
    ['p.a.c. Outro Nome', '1990-05-15', 'P2T3MM64'],
  ];

  test('identifiers of the worked examples, shown as typed', async ({ openPage }) => {
    const { page } = await openPage();
    for (const [nome, data, id] of cases) {
      await fillForm(page, { nome, data });
      await expect(page.locator('#idTeste'), `${nome} / ${data}`).toHaveValue(id);
      expect(await page.evaluate(() => [gerarIdTeste(), window._idTeste])).toEqual([id, id]);
    }
  });

  test('a blank name or a cleared date prompts and keeps the last identifier', async ({ openPage }) => {
    const { page } = await openPage();
    await expect(page.locator('#idTeste')).toHaveValue('');
    await fillForm(page, { nome: 'Paciente Teste', data: '1990-05-15' });
    await page.locator('#dataNascimento').fill('');
    await expect(page.locator('#idTeste')).toHaveValue('Preencha nome e data de nascimento');
    await expect(page.locator('#idadeDisplay')).toBeHidden();
    await page.locator('#dataNascimento').fill('1990-05-15');
    await page.locator('#nome').fill('   ');
    await expect(page.locator('#idTeste')).toHaveValue('Preencha nome e data de nascimento');
    expect(await page.evaluate(() => [gerarIdTeste(), window._idTeste])).toEqual(['', 'P2T3MM64']);
  });
});

test.describe('age', () => {
  // [birth date, local "now", expected line or null]
  const cases = [
    ['1990-05-15', '2025-05-14T12:00:00-03:00', 'Idade: 34 anos, 11 meses e 29 dias'],
    ['1990-05-15', '2025-05-15T12:00:00-03:00', 'Idade: 35 anos, 0 meses e 0 dias'],
    // 23:30 in Brazil is already the next day in UTC: still the 14th here
    ['1990-05-15', '2025-05-14T23:30:00-03:00', 'Idade: 34 anos, 11 meses e 29 dias'],
    // just after midnight local time, still the day before in UTC
    ['1990-05-15', '2025-05-15T00:10:00-03:00', 'Idade: 35 anos, 0 meses e 0 dias'],
    ['2000-02-20', '2025-03-10T12:00:00-03:00', 'Idade: 25 anos, 0 meses e 18 dias'],
    ['2024-04-13', '2025-05-14T12:00:00-03:00', 'Idade: 1 anos, 1 meses e 1 dias'],
    ['2000-12-25', '2026-01-05T12:00:00-03:00', 'Idade: 25 anos, 0 meses e 11 dias'],
    // the monthly anniversary does not exist in February: counted from its last day
    ['2025-01-31', '2025-03-01T12:00:00-03:00', 'Idade: 0 anos, 1 meses e 1 dias'],
    ['2024-01-31', '2024-03-01T12:00:00-03:00', 'Idade: 0 anos, 1 meses e 1 dias'],
    ['2025-01-31', '2025-03-02T12:00:00-03:00', 'Idade: 0 anos, 1 meses e 2 dias'],
    // a date after today has no age
    ['2030-01-01', '2025-05-14T12:00:00-03:00', null],
  ];

  // Pure date arithmetic: the whole table runs in one page, the clock moved
  // and the date cleared before each case.
  test('ages of the table, counted at each case\'s own "now"', async ({ openPage, page }) => {
    await page.clock.setFixedTime(new Date(cases[0][1]));
    await openPage();
    for (const [birth, now, line] of cases) {
      await test.step(`born ${birth}, counted at ${now}`, async () => {
        await page.clock.setFixedTime(new Date(now));
        await page.evaluate(() => iniciarNovaAvaliacao());
        await page.locator('#dataNascimento').fill('');
        await fillForm(page, { nome: 'X', data: birth });
        const label = `born ${birth}, counted at ${now}`;
        if (line) {
          await expect(page.locator('#idadeDisplay'), label).toHaveText(line);
          await expect(page.locator('#idadeDisplay'), label).toBeVisible();
        } else {
          await expect(page.locator('#idadeDisplay'), label).toBeHidden();
        }
        const result = await page.evaluate((b) => calcularIdade(b), birth);
        if (line) {
          const [, y, m, d] = /(-?\d+) anos, (\d+) meses e (\d+) dias/.exec(line).map(Number);
          expect(result, label).toEqual({ years: y, months: m, days: d });
        } else {
          expect(result, label).toBeNull();
        }
      });
    }
  });

  test('no date gives null and hides the line; unreadable text gives null', async ({ openPage }) => {
    const { page } = await openPage();
    await fillForm(page, { nome: 'X', data: '1990-05-15' });
    await expect(page.locator('#idadeDisplay')).toBeVisible();
    expect(await page.evaluate(() => [calcularIdade('abc'), calcularIdade('1990-02-31')])).toEqual([null, null]);
    await page.locator('#dataNascimento').fill('');
    expect(await page.evaluate(() => calcularIdade())).toBeNull();
    await expect(page.locator('#idadeDisplay')).toBeHidden();
  });
});

test.describe('masks', () => {
  const cases = [
    ['cpf', '1234', '123.4'],
    ['cpf', '1234567', '123.456.7'],
    ['cpf', '123456789', '123.456.789'],
    ['cpf', '1234567890', '123.456.789-0'],
    ['cpf', '12345678901', '123.456.789-01'],
    ['cpf', '123a.45-6', '123.456'],
    ['crp', '123', '12/3'],
    ['crp', '1234567', '12/34567'],
    ['crp', '12345678', '12/34567-8'],
    ['crp', '123456789', '12/34567-8'],
    ['telefone', '1', '(1'],
    ['telefone', '119', '(11)9'],
    ['telefone', '1199999', '(11)9999-9'],
    ['telefone', '1199999999', '(11)9999-9999'],
    ['telefone', '11999999999', '(11)99999-9999'],
    ['telefone', 'abc', ''],
  ];

  test('typing into the masked fields', async ({ openPage }) => {
    const { page } = await openPage();
    await page.evaluate(() => iniciarNovaAvaliacao());
    for (const [id, typed, shown] of cases) {
      const field = page.locator(`#${id}`);
      await field.fill('');
      await field.pressSequentially(typed);
      await expect(field, `${id} ← ${typed}`).toHaveValue(shown);
    }
  });

  test('the mask functions on their own', async ({ openPage }) => {
    const { page } = await openPage();
    const out = await page.evaluate(() => [formatarCPF('12345678901'), formatarCRP('12345678901'), formatarCPF('')]);
    expect(out).toEqual(['123.456.789-01', '12/34567-8', '']);
  });

  test('deleting every telephone digit leaves the field empty', async ({ openPage }) => {
    const { page } = await openPage();
    await page.evaluate(() => iniciarNovaAvaliacao());
    const field = page.locator('#telefone');
    await field.pressSequentially('119');
    for (let i = 0; i < 4; i++) await field.press('Backspace');
    await expect(field).toHaveValue('');
  });
});

test.describe('blur checks and gender field', () => {
  const cases = [
    ['email', 'nada', 'Por favor, insira um email válido (ex: psicologo@exemplo.com)'],
    ['email', 'a@b.co', ''],
    ['email', '', ''],
    ['telefone', '119', 'Por favor, insira um telefone válido (ex: (11)99999-9999)'],
    ['telefone', '1199999999', ''],
    ['telefone', '11999999999', ''],
  ];

  test('blur sets or clears the field message', async ({ openPage }) => {
    const { page } = await openPage();
    await page.evaluate(() => iniciarNovaAvaliacao());
    for (const [id, typed, message] of cases) {
      const field = page.locator(`#${id}`);
      await field.fill('');
      if (typed) await field.pressSequentially(typed);
      await field.blur();
      // the required mark has a message of its own; only the custom one is ours
      const state = await field.evaluate((el) => [el.validity.customError, el.validity.customError ? el.validationMessage : '']);
      expect(state, `${id} ← ${typed}`).toEqual([message !== '', message]);
    }
  });

  // The message alone shows nowhere (the form is never submitted): the field is
  // marked and the message stands right under it, until a valid value clears both.
  const shown = [
    ['email', 'fernanda@', 'Por favor, insira um email válido (ex: psicologo@exemplo.com)', 'fernanda@clinica.com.br'],
    ['telefone', '1198', 'Por favor, insira um telefone válido (ex: (11)99999-9999)', '11987654321'],
  ];
  for (const [id, typed, message, valid] of shown) {
    test(`${id} "${typed}" is shown invalid on blur, with the message under it; a valid value clears it`, async ({ openPage }) => {
      const { page } = await openPage();
      await page.evaluate(() => iniciarNovaAvaliacao());
      const field = page.locator(`#${id}`);
      await field.pressSequentially(typed);
      const aviso = page.locator(`#${id} + .aviso-campo-invalido`);
      await expect(aviso).toHaveCount(0);
      await field.blur();
      await expect(aviso).toBeVisible();
      await expect(aviso).toHaveText(message);
      await expect(aviso).toHaveCSS('color', 'rgb(220, 53, 69)');
      await expect(field).toHaveCSS('border-top-color', 'rgb(220, 53, 69)');
      await expect(field).toHaveAttribute('aria-invalid', 'true');
      await expect(field).toHaveAccessibleDescription(message);
      const [campo, caixa] = await Promise.all([field.boundingBox(), aviso.boundingBox()]);
      expect(caixa.y).toBeGreaterThanOrEqual(campo.y + campo.height);
      expect(caixa.y).toBeLessThan(campo.y + campo.height + 20);
      // back in the field the mark stays until the next blur
      await field.focus();
      await expect(field).toHaveCSS('border-top-color', 'rgb(220, 53, 69)');

      await field.fill('');
      await field.pressSequentially(valid);
      await field.blur();
      await expect(aviso).toBeHidden();
      await expect(field).toHaveCSS('border-top-color', 'rgb(221, 221, 221)');
      await expect(field).toHaveAttribute('aria-invalid', 'false');
      expect(await field.evaluate((el) => el.validity.customError)).toBe(false);
    });
  }

  test('a field shown invalid still lets the battery start', async ({ openPage }) => {
    const { page, dialogs } = await openPage();
    await fillForm(page);
    await page.locator('#telefone').pressSequentially('1198');
    await page.locator('#telefone').blur();
    await expect(page.locator('#telefone + .aviso-campo-invalido')).toBeVisible();
    await page.getByRole('button', { name: 'Iniciar Testes' }).click();
    expect(dialogs).toEqual([]);
    await expect(page.locator('#testeConcentrada')).toBeVisible();
    expect(await page.evaluate(() => resultadosQOA.paciente.telefone)).toBe('(11)98');
  });

  test('"Outro" shows the gender text, another choice hides and empties it', async ({ openPage }) => {
    const { page } = await openPage();
    await page.evaluate(() => iniciarNovaAvaliacao());
    await expect(page.locator('#generoInput')).toBeHidden();
    await page.locator('#outro').check();
    await expect(page.locator('#generoInput')).toBeVisible();
    expect(await page.locator('#generoEspecifico').evaluate((el) => el.required)).toBe(true);
    await page.locator('#generoEspecifico').fill('não binário');
    await page.locator('#feminino').check();
    await expect(page.locator('#generoInput')).toBeHidden();
    await expect(page.locator('#generoEspecifico')).toHaveValue('');
    expect(await page.locator('#generoEspecifico').evaluate((el) => el.required)).toBe(false);
  });

  test('the label "Sexo:" selects "Masculino"', async ({ openPage }) => {
    const { page } = await openPage();
    await page.evaluate(() => iniciarNovaAvaliacao());
    await page.locator('#labelSexo').click();
    await expect(page.locator('#masculino')).toBeChecked();
  });

  test('the selects start on "Selecione..." and keep option values', async ({ openPage }) => {
    const { page } = await openPage();
    const opts = await page.evaluate(() => ['escolaridade', 'lateralidade'].map((id) =>
      Array.from(document.getElementById(id).options).map((o) => o.value)));
    expect(opts[0]).toEqual(['', 'analfabeto', 'fundamental-incompleto', 'fundamental-completo', 'medio-incompleto',
      'medio-completo', 'superior-incompleto', 'superior-completo', 'especializacao', 'mestrado', 'doutorado', 'pos-doutorado']);
    expect(opts[1]).toEqual(['', 'destro', 'canhoto', 'ambidestro']);
  });
});

test.describe('start of the battery', () => {
  const refusals = [
    ['   ', '1990-05-15', 'Preencha o nome.'],
    ['', '', 'Preencha o nome.'],
    ['Maria', '', 'Preencha a data de nascimento.'],
  ];
  // A refusal changes nothing, so the cases run one after another in one page
  // (the date cleared before each, as on a fresh form).
  test('refusals of a blank name or a missing date', async ({ openPage }) => {
    const { page, dialogs } = await openPage();
    for (const [nome, data, message] of refusals) {
      await test.step(`refuses with "${message}" (name "${nome}", date "${data}")`, async () => {
        const label = `name "${nome}", date "${data}"`;
        dialogs.length = 0;
        await page.evaluate(() => iniciarNovaAvaliacao());
        await page.locator('#dataNascimento').fill('');
        await fillForm(page, { nome, data });
        await page.getByRole('button', { name: 'Iniciar Testes' }).click();
        expect(dialogs, label).toEqual([{ type: 'alert', message }]);
        await expect(page.locator('#telaFormulario'), label).toBeVisible();
        await expect(page.locator('#testeConcentrada'), label).toBeHidden();
        expect(await page.evaluate(() => [localStorage.getItem('nome'), 'paciente' in resultadosQOA]), label).toEqual([null, false]);
      });
    }
  });

  test('a valid start stores the patient and local keys and shows the first test', async ({ openPage }) => {
    const { page, dialogs } = await openPage();
    await page.getByRole('button', { name: '▶ Iniciar Nova Avaliação' }).click();
    await expect(page.locator('#telaPainel')).toBeHidden();
    await page.locator('#nome').fill(' Maria Silva ');
    await page.locator('#dataNascimento').fill('1990-05-15');
    await page.locator('#cpf').pressSequentially('12345');
    await page.locator('#email').fill('invalido');
    await page.locator('#email').blur();
    await page.getByRole('button', { name: 'Iniciar Testes' }).click();
    expect(dialogs).toEqual([]);
    await expect(page.locator('#telaFormulario')).toBeHidden();
    await expect(page.locator('#testeConcentrada')).toBeVisible();
    const state = await page.evaluate(() => ({
      ls: [localStorage.getItem('dataNascimento'), localStorage.getItem('nome')],
      id: document.getElementById('idTeste').value,
      paciente: resultadosQOA.paciente,
    }));
    expect(state.ls).toEqual(['1990-05-15', ' Maria Silva ']);
    expect(state.id).toMatch(/^P[0-9A-Z]+$/);
    expect(state.paciente).toMatchObject({ idTeste: state.id, nome: ' Maria Silva ', cpf: '123.45', email: 'invalido' });
  });

  test('a birth date in the future is refused', async ({ openPage, page }) => {
    await page.clock.setFixedTime(new Date('2025-05-14T12:00:00-03:00'));
    const { dialogs } = await openPage();
    await fillForm(page, { nome: 'Maria', data: '2030-01-01' });
    await page.getByRole('button', { name: 'Iniciar Testes' }).click();
    expect(dialogs).toEqual([{ type: 'alert', message: 'A data de nascimento não pode estar no futuro.' }]);
    await expect(page.locator('#telaFormulario')).toBeVisible();
  });

  test('Enter in a field submits nothing and changes no screen', async ({ openPage }) => {
    const { page } = await openPage();
    await fillForm(page, { nome: 'Maria', data: '1990-05-15' });
    await page.evaluate(() => { window.__marker = 1; });
    for (const id of ['nome', 'cpf', 'profissao', 'email']) await page.locator(`#${id}`).press('Enter');
    expect(await page.evaluate(() => window.__marker)).toBe(1);
    await expect(page.locator('#telaFormulario')).toBeVisible();
    await expect(page.locator('#testeConcentrada')).toBeHidden();
  });

  test('the name and birth date feed the re-test check', async ({ openPage }) => {
    const { page } = await openPage();
    await page.evaluate(() => {
      window.__retestes = [];
      window.verificarReteste = () => { window.__retestes.push(document.getElementById('idTeste').value); return Promise.reject('falhou'); };
    });
    await fillForm(page, { nome: 'Pac', data: '1990-05-15' });
    const calls = await page.evaluate(() => window.__retestes);
    // the identifier is already written when the check runs
    expect(calls[calls.length - 1]).toBe('P2T3MM64');
    expect(calls.length).toBeGreaterThanOrEqual(2);
  });
});
