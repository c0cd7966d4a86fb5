// The sysop's board: the list of calls and the picked call's screen, kept
// up over one WebSocket to the board. Everything a door sent is put in with
// textContent alone, never as HTML. The screen message: the cursor's row
// and column, then 80 x 25 cells, each a glyph (UTF-16, little-endian) and
// a PC attribute.
'use strict';

const kRows = 25;
const kColumns = 80;
const kCellBytes = 3;
const kHeaderBytes = 3;

const live = new WebSocket(`ws://${location.host}/live`);
live.binaryType = 'arraybuffer';
const screen = document.getElementById('screen');
const shownRows = [];  // what each row shows: its bytes and whether the cursor is on it
let picked = '';

for (let row = 0; row < kRows; ++row) {
  const element = document.createElement('div');
  element.className = 'row';
  screen.appendChild(element);
  shownRows.push({ element, bytes: null, cursorColumn: -1 });
}

function send(command) {
  if (live.readyState === WebSocket.OPEN) live.send(command);
}

function setNotice(text) {
  document.getElementById('notice').textContent = text;
}

function showNodes(message) {
  picked = message.picked;
  const body = document.getElementById('nodes');
  body.replaceChildren();
  for (const node of message.nodes) {
    const row = document.createElement('tr');
    for (const value of [node.node || '-', node.caller, node.place, node.terminal || '-', node.left, node.on, node.idle,
                         node.watchers]) {
      const cell = document.createElement('td');
      cell.textContent = String(value);
      row.appendChild(cell);
    }
    if (node.id === picked) row.className = 'picked';
    row.addEventListener('click', () => send('pick ' + node.id));
    body.appendChild(row);
  }
  document.getElementById('empty').hidden = message.nodes.length > 0;
  const watched = message.nodes.find((node) => node.id === picked);
  document.getElementById('picked').textContent = watched ? 'Node ' + (watched.node || '-') : 'No call picked';
  setNotice(message.notice);
  if (!picked) clearScreen();
}

function clearScreen() {
  for (const shown of shownRows) {
    shown.element.replaceChildren();
    shown.bytes = null;
  }
}

// One span a run of cells in one attribute; the cursor's cell a run of its own.
function drawRow(shown, bytes, cursorColumn) {
  const spans = [];
  let run = '';
  let runAttribute = -1;
  let runIsCursor = false;
  const close = () => {
    if (run === '') return;
    const span = document.createElement('span');
    span.textContent = run;
    let classes = `f${runAttribute & 0x0f} b${(runAttribute >> 4) & 0x07}`;
    if (runAttribute & 0x80) classes += ' blink';
    if (runIsCursor) classes += ' cursor';
    span.className = classes;
    spans.push(span);
    run = '';
  };
  for (let column = 0; column < kColumns; ++column) {
    const at = column * kCellBytes;
    const attribute = bytes[at + 2];
    const isCursor = column === cursorColumn;
    if (attribute !== runAttribute || isCursor || runIsCursor) {
      close();
      runAttribute = attribute;
      runIsCursor = isCursor;
    }
    run += String.fromCharCode(bytes[at] | (bytes[at + 1] << 8));
  }
  close();
  shown.element.replaceChildren(...spans);
}

function sameBytes(a, b) {
  if (a === null || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) return false;
  }
  return true;
}

function showScreen(buffer) {
  const header = new Uint8Array(buffer, 0, kHeaderBytes);
  const cursorRow = header[1];
  const cursorColumn = header[2];
  for (let row = 0; row < kRows; ++row) {
    const bytes = new Uint8Array(buffer, kHeaderBytes + row * kColumns * kCellBytes, kColumns * kCellBytes);
    const rowCursor = row === cursorRow ? cursorColumn : -1;
    const shown = shownRows[row];
    if (shown.cursorColumn === rowCursor && sameBytes(shown.bytes, bytes)) continue;
    drawRow(shown, bytes, rowCursor);
    shown.bytes = bytes.slice();
    shown.cursorColumn = rowCursor;
  }
}

live.onmessage = (event) => {
  if (typeof event.data === 'string') {
    showNodes(JSON.parse(event.data));
  } else if (event.data.byteLength === kHeaderBytes + kRows * kColumns * kCellBytes) {
    showScreen(event.data);
  }
};
live.onclose = () => setNotice('The board has closed this page\'s connection; reload it, or start vornsign --board again.');

for (const button of document.querySelectorAll('#keys button')) {
  button.addEventListener('click', () => {
    send('hot ' + button.dataset.hot);
    screen.focus();
  });
}

// Alt with these keys is the sysop's hot key, as on the console; Alt-J (the shell) is not among them.
const kAltKeys = { c: 'chat', '=': 'more', '-': 'less', h: 'hangup', r: 'return', x: 'return' };
const kEditKeys = { Enter: 'enter', Backspace: 'backspace', Escape: 'escape' };

screen.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey) return;
  if (event.altKey) {
    const hot = kAltKeys[event.key.toLowerCase()];
    if (hot) send('hot ' + hot);
  } else if (kEditKeys[event.key]) {
    send('key ' + kEditKeys[event.key]);
  } else if ([...event.key].length === 1) {  // one character, astral ones included
    send('type ' + event.key);
  } else {
    return;
  }
  event.preventDefault();
});
