// logininfo-sim serve: the page. Every action is one object handed to the
// JSON client over the WebSocket; everything the client gives comes back the
// same way. The views hold nothing of their own: each is drawn from a table
// read, made again whenever the database says that container changed.
'use strict';
(function () {
  const token = new URLSearchParams(location.search).get('token') || '';
  // Tells this page's requests from those of another page on the same server.
  const pageId = Math.random().toString(36).slice(2, 10);
  const MAX_ROWS = 600;
  const MAX_EVENTS = 25;
  let socket = null;
  let sequence = 0;
  let clockNow = 0;
  const actions = new Map();  // the @extra id of an action -> where its results go
  const unanswered = new Map();  // request URI -> the number of its last dropped request

  const $ = (id) => document.getElementById(id);

  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (k === 'text') e.textContent = v;
      else if (k === 'className') e.className = v;
      else e.setAttribute(k, v);
    }
    for (const c of children || []) e.append(c);
    return e;
  }

  function svg(tag, attrs, text) {
    const e = document.createElementNS('http://www.w3.org/2000/svg', tag);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function formatTime(ms) {
    const m = Math.floor(ms / 60000);
    const s = Math.floor((ms % 60000) / 1000);
    return m + ':' + String(s).padStart(2, '0') + '.' + String(ms % 1000).padStart(3, '0');
  }

  function short(value, limit) {
    const text = typeof value === 'string' ? value : JSON.stringify(value);
    const max = limit || 160;
    return text.length > max ? text.slice(0, max - 1) + '…' : text;
  }

  function summary(object) {
    const fields = Object.assign({}, object);
    delete fields['@type'];
    delete fields['@extra'];
    return object['@type'] + (Object.keys(fields).length ? ' ' + short(fields, 120) : '');
  }

  // ---- the views ----

  const VIEWS = {
    UInfo: {
      kind: 'fieldSet',
      columns: [['dwUid', 'uid'], ['strUdb', 'account'], ['strNick', 'nick'], ['strSign', 'signature'],
        ['strResume', 'about'], ['dwSex', 'sex'], ['dwBirthday', 'birthday'], ['dwUserJF', 'points'],
        ['dwImid', 'imid']],
    },
    SList: {
      kind: 'table',
      key: 'dwSid',
      columns: [['dwSid', 'sid'], ['strName', 'name'], ['dwUsers', 'users'], ['strRemark', 'remark'],
        ['dwCollectedType', 'kind']],
      actions: (r) => [rowButton('Remove', 'Remove the favourite ' + r.strName,
        {'@type': 'removeFavor', sid: r.dwSid}, 'result-favourite')],
    },
    Guild: {
      kind: 'table',
      key: 'dwSid',
      columns: [['dwSid', 'sid'], ['strName', 'name'], ['dwUsers', 'users'], ['dwRoler', 'role'],
        ['bSettle', 'settled']],
    },
    ApplyList: {
      kind: 'table',
      key: 'dwSid',
      columns: [['dwSid', 'sid'], ['strName', 'name'], ['strReason', 'reason']],
      actions: (r) => [rowButton('Withdraw', 'Withdraw the application to ' + r.strName,
        {'@type': 'abandon', sid: r.dwSid}, 'result-apply')],
    },
    QList: {
      kind: 'table',
      key: 'dwSid',
      columns: [['dwSid', 'sid'], ['dwTid', 'tid'], ['strName', 'name']],
      actions: (r) => [rowButton('Remove', 'Remove ' + r.strName + ' from the quick list',
        {'@type': 'removeQList', sid: r.dwSid, tid: r.dwTid}, 'result-quick')],
    },
    LeaveList: {
      kind: 'table',
      key: 'dwSid',
      columns: [['dwSid', 'sid'], ['strName', 'name'], ['dwRoler', 'role'], ['dwLeaveTime', 'left at'],
        ['strAdminName', 'by']],
    },
  };

  function rowButton(text, label, request, result) {
    const b = el('button', {type: 'button', 'aria-label': label, text: text});
    b.addEventListener('click', () => act(request, result));
    return b;
  }

  function readView(name) {
    const view = VIEWS[name];
    const request = view.kind === 'table' ? {'@type': 'getTable', table: name} : {'@type': 'getFieldSet', fieldSet: name};
    send(request, {page: pageId, view: name});
  }

  function renderView(name, answer) {
    const view = VIEWS[name];
    const target = $('view-' + name);
    const missing = answer['@type'] === 'error' ? answer.message : null;
    target.setAttribute('data-state', missing ? 'absent' : 'read');
    if (view.kind === 'fieldSet') {
      target.replaceChildren();
      if (missing) {
        target.append(el('dt', {text: '—'}), el('dd', {className: 'empty', text: missing}));
        return;
      }
      for (const [col, label] of view.columns) {
        target.append(el('dt', {text: label}), el('dd', {'data-col': col, text: String(answer.columns[col])}));
      }
      return;
    }
    const head = target.tHead;
    const body = target.tBodies[0];
    head.replaceChildren(el('tr', {}, view.columns.map(([, label]) => el('th', {scope: 'col', text: label}))
      .concat(view.actions ? [el('th', {scope: 'col', text: 'actions'})] : [])));
    body.replaceChildren();
    const span = view.columns.length + (view.actions ? 1 : 0);
    if (missing || answer.rows.length === 0) {
      body.append(el('tr', {}, [el('td', {colspan: span, className: 'empty', text: missing || 'none'})]));
      return;
    }
    for (const row of answer.rows) {
      const cells = view.columns.map(([col]) => el('td', {'data-col': col, text: String(row[col])}));
      if (view.actions) cells.push(el('td', {}, view.actions(row)));
      body.append(el('tr', {'data-key': String(row[view.key])}, cells));
    }
  }

  // ---- the diagram ----

  const LANE = {ui: 1 / 6, module: 3 / 6, backend: 5 / 6};

  function addRow(kind, from, to, label, detail, time) {
    const diagram = $('diagram');
    const when = time === undefined ? clockNow : time;
    // The rows take the focus from the diagram's arrow keys, not one Tab each.
    const row = el('div', {className: 'row k-' + kind, tabindex: '-1', role: 'button',
      'aria-label': formatTime(when) + ' ' + label});
    row.append(el('span', {className: 'time', text: formatTime(when)}));
    if (kind === 'clock') {
      row.append(el('span', {className: 'band', text: label}));
    } else {
      const picture = svg('svg', {'aria-hidden': 'true'});
      for (const x of Object.values(LANE)) picture.append(svg('line', {class: 'lane', x1: pct(x), x2: pct(x), y1: 0, y2: 22}));
      const a = LANE[from];
      const b = LANE[to];
      picture.append(svg('line', {class: 'arrow', x1: pct(a), x2: pct(b), y1: 16, y2: 16}));
      if (kind === 'drop') {
        picture.append(svg('text', {class: 'cross', x: pct(b), y: 20, 'text-anchor': 'middle', fill: '#b3261e'}, '✕'));
      } else {
        picture.append(svg('text', {x: pct(b), y: 19.5, dx: b > a ? -6 : 0, class: 'head'}, b > a ? '▶' : '◀'));
      }
      picture.append(svg('text', {x: pct((a + b) / 2), y: 11, 'text-anchor': 'middle'}, short(label, 52)));
      row.append(picture);
    }
    const show = () => {
      for (const r of diagram.querySelectorAll('[aria-selected="true"]')) r.removeAttribute('aria-selected');
      row.setAttribute('aria-selected', 'true');
      $('detail').textContent = formatTime(when) + '  ' + label + '\n\n' + JSON.stringify(detail, null, 2);
    };
    row.addEventListener('click', show);
    row.show = show;
    const atEnd = diagram.scrollTop + diagram.clientHeight >= diagram.scrollHeight - 30;
    diagram.append(row);
    while (diagram.childElementCount > MAX_ROWS) diagram.firstElementChild.remove();
    if (atEnd) diagram.scrollTop = diagram.scrollHeight;
  }

  // The diagram from the keyboard: Tab reaches it, the arrow keys (and Home,
  // End) move among its rows, Enter or Space shows the row in full.
  function diagramKeys() {
    const diagram = $('diagram');
    diagram.addEventListener('keydown', (e) => {
      const rows = [...diagram.children];
      if (rows.length === 0) return;
      const at = rows.indexOf(document.activeElement);
      let next = null;
      if (e.key === 'ArrowDown') next = rows[Math.min(at + 1, rows.length - 1)];
      else if (e.key === 'ArrowUp') next = rows[Math.max(at < 0 ? rows.length - 1 : at - 1, 0)];
      else if (e.key === 'Home') next = rows[0];
      else if (e.key === 'End') next = rows[rows.length - 1];
      else if ((e.key === 'Enter' || e.key === ' ') && at >= 0) {
        e.preventDefault();
        rows[at].show();
        return;
      }
      if (next) {
        e.preventDefault();
        next.focus();
      }
    });
  }

  function pct(x) {
    return (x * 100).toFixed(2) + '%';
  }

  function changeText(o) {
    if (o.change === 'rows') return o.added + ' added, ' + o.changed + ' changed, ' + o.removed + ' removed';
    if (o.change === 'columns') return o.changed + ' columns written';
    return o.change;
  }

  // ---- what goes out ----

  function send(object, extra) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return false;
    object['@extra'] = extra;
    socket.send(JSON.stringify(object));
    return true;
  }

  function line(output, kind, text) {
    output.append(el('span', {className: kind, text: text}), '\n');
  }

  // One action: one object to the client, its results shown in `resultId`.
  function act(object, resultId) {
    const id = pageId + '-' + (++sequence);
    const output = $(resultId);
    output.replaceChildren();
    actions.set(id, {output: output});
    line(output, 'sent', '→ ' + summary(object));
    if (!send(object, {page: pageId, action: id})) {
      line(output, 'error', '✕ not connected to the server');
      return;
    }
    if (object['@type'] === 'advance') {
      addRow('clock', 'ui', 'module', 'the clock moves ' + formatTime(object.ms), object);
    } else {
      addRow('action', 'ui', 'module', summary(object), object);
    }
  }

  function fieldsOf(form) {
    const out = {};
    for (const input of form.querySelectorAll('input[name], select[name]')) {
      if (input.value === '') continue;
      out[input.name] = input.type === 'number' ? Number(input.value) : input.value;
    }
    return out;
  }

  function profileUpdate(form) {
    const f = fieldsOf(form);
    const keys = {nick: 2, resume: 7, sign: 54};
    const props = [];
    for (const [name, key] of Object.entries(keys)) {
      if (f[name] !== undefined) props.push({key: key, value: f[name]});
    }
    const uid = document.querySelector('#view-UInfo dd[data-col="dwUid"]');
    return {'@type': 'updateUInfo', uid: uid ? Number(uid.textContent) : 1001, message: {props: props}};
  }

  function faultRequest(form) {
    const f = fieldsOf(form);
    const request = {'@type': 'fault', action: f.action};
    if (f.uri !== undefined) request.uri = f.uri;
    const amount = {drop: 'count', delay: 'ms', code: 'code'}[f.action];
    if (amount && f.amount !== undefined) request[amount] = f.amount;
    return request;
  }

  function pushRequest(form) {
    const f = fieldsOf(form);
    const request = {'@type': 'push', name: f.name};
    if (f.name === 'text' && f.text !== undefined) request.args = {text: f.text};
    return request;
  }

  function wire() {
    for (const b of document.querySelectorAll('button[data-request]')) {
      b.addEventListener('click', () => act(JSON.parse(b.getAttribute('data-request')), b.getAttribute('data-result')));
    }
    const builders = {
      'form-profile': profileUpdate,
      'form-fault': faultRequest,
      'form-push': pushRequest,
      'form-clock': (form) => ({'@type': 'advance', ms: fieldsOf(form).ms}),
    };
    for (const form of document.querySelectorAll('form')) {
      form.addEventListener('submit', (e) => {
        e.preventDefault();
        const build = builders[form.id];
        const request = build ? build(form)
          : Object.assign(JSON.parse(form.getAttribute('data-request')), fieldsOf(form));
        act(request, form.getAttribute('data-result'));
      });
    }
    for (const b of document.querySelectorAll('button.advance')) {
      b.addEventListener('click', () => act({'@type': 'advance', ms: Number(b.getAttribute('data-ms'))}, 'result-clock'));
    }
  }

  // ---- what comes in ----

  function setClock(o) {
    clockNow = o.now;
    $('clock').textContent = (o.simulated ? 'simulated clock ' : 'wall clock ') + formatTime(o.now);
    $('clock').setAttribute('data-simulated', String(o.simulated));
    const controls = $('form-clock').querySelector('fieldset');
    controls.disabled = !o.simulated;
    if (!o.simulated) $('result-clock').textContent = 'The server runs on the wall clock (serve --clock simulated moves it here).';
  }

  function addEvent(o) {
    const list = $('event-list');
    list.prepend(el('li', {}, [el('span', {className: 'time', text: formatTime(clockNow) + ' '}),
      el('span', {className: 'name', text: o.name}), ' ' + short(o.fields, 200)]));
    while (list.childElementCount > MAX_EVENTS) list.lastElementChild.remove();
  }

  function receive(o) {
    const extra = o['@extra'] || null;
    const mine = extra !== null && typeof extra === 'object' && extra.page === pageId;
    const type = o['@type'];
    if (mine && extra.view) {
      if (extra.view === 'clock') setClock(o);
      else renderView(extra.view, o);
      return;
    }
    const action = mine && extra.action ? actions.get(extra.action) : null;
    switch (type) {
      case 'ok':
      case 'error':
      case 'clock':
      case 'table':
      case 'fieldSet': {
        if (type === 'clock') setClock(o);
        const text = type === 'error' ? 'error: ' + o.message : type === 'clock' ? 'clock ' + formatTime(o.now) : type;
        if (action) line(action.output, type === 'error' ? 'error' : 'reply', (type === 'error' ? '✕ ' : '← ') + text);
        addRow(type === 'error' ? 'error' : 'reply', 'module', 'ui', text, o);
        break;
      }
      case 'event':
        addEvent(o);
        if (action) line(action.output, 'event', '← event ' + o.name + ' ' + short(o.fields, 140));
        addRow('event', 'module', 'ui', 'event ' + o.name, o);
        break;
      case 'tableChange':
        addRow('table', 'module', 'ui', o.name + ': ' + changeText(o), o);
        if (VIEWS[o.name]) readView(o.name);
        // A notice means there is a database: the views drawn without one
        // are read again.
        for (const name of Object.keys(VIEWS)) {
          if (name !== o.name && $('view-' + name).getAttribute('data-state') === 'absent') readView(name);
        }
        break;
      case 'wireRequest': {
        clockNow = o.time;
        // A request sent again after one of its URI got no answer says so,
        // as the transcript does.
        const lost = unanswered.get(o.uri);
        let text = o.uri + ' #' + o.number + ' ' + o.name;
        if (o.dropped) {
          text += ' — dropped, no answer';
          unanswered.set(o.uri, o.number);
        } else if (lost !== undefined) {
          text += ', again (#' + lost + ' got no answer)';
          unanswered.delete(o.uri);
        }
        if (action) line(action.output, o.dropped ? 'error' : 'sent', '→ request ' + text);
        addRow(o.dropped ? 'drop' : 'request', 'module', 'backend', text, o, o.time);
        break;
      }
      case 'wirePacket': {
        clockNow = o.time;
        const faulted = o.faultDelayMs > 0 || o.codeBefore !== 0;
        const text = o.uri + ' ' + o.name + (o.push ? ' (push)' : ' answers #' + o.answers) +
          (o.code !== 200 ? ' code ' + o.code : '') + (o.faultDelayMs ? ' delayed ' + o.faultDelayMs + ' ms' : '');
        if (action) line(action.output, 'reply', '← ' + text);
        addRow(o.push ? 'push' : faulted ? 'fault' : 'packet', 'backend', 'module', text, o, o.time);
        break;
      }
      default:
        addRow('reply', 'module', 'ui', type, o);
    }
  }

  function connect() {
    const status = $('connection');
    socket = new WebSocket('ws://' + location.host + '/ws?token=' + encodeURIComponent(token));
    socket.addEventListener('open', () => {
      status.textContent = 'Connected';
      status.setAttribute('data-state', 'open');
      for (const name of Object.keys(VIEWS)) readView(name);
      send({'@type': 'getClock'}, {page: pageId, view: 'clock'});
    });
    socket.addEventListener('message', (e) => receive(JSON.parse(e.data)));
    socket.addEventListener('close', () => {
      status.textContent = 'Disconnected: the server has gone (reload the page once it runs again)';
      status.setAttribute('data-state', 'closed');
    });
  }

  wire();
  diagramKeys();
  connect();
})();
