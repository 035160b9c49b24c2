// The pages page: check a page picture's quality, publish it, follow the job, list and remove
// published pages. Every value from the server is set as text, never as markup.
'use strict';

const csrf = document.querySelector('meta[name="csrf-token"]').content;
const message = document.getElementById('page-message');

function say(text) {
  message.textContent = text;
}

function pageForm() {
  const form = new FormData(document.getElementById('publish-form'));
  form.append('csrf', csrf);
  return form;
}

async function refusal(reply) {
  return (await reply.text()).trim() || `the server answered ${reply.status}`;
}

async function check() {
  const reply = await fetch('/api/pages/check', {method: 'POST', body: pageForm()});
  if (!reply.ok) {
    say(await refusal(reply));
    return;
  }
  const quality = await reply.json();
  document.getElementById('page-quality').hidden = false;
  document.getElementById('page-score').textContent = String(quality.score);
  const warnings = document.getElementById('page-warnings');
  warnings.replaceChildren(...quality.warnings.map((text) => {
    const item = document.createElement('li');
    item.textContent = text;
    return item;
  }));
  document.getElementById('feature-picture').src = quality.feature_picture;
  say(quality.warnings.length ? 'The page has warnings.' : 'The page looks fine.');
}

async function follow(job) {
  const progress = document.getElementById('job-progress');
  progress.hidden = false;
  for (;;) {
    const reply = await fetch(`/api/pages/job?id=${job}`);
    if (!reply.ok) {
      say(await refusal(reply));
      return;
    }
    const state = await reply.json();
    progress.value = state.progress;
    if (state.state === 'done') {
      say(`${state.page}: ${state.step}.`);
      break;
    }
    if (state.state === 'failed') {
      say(`${state.page}: ${state.error}`);
      break;
    }
    say(`${state.page}: ${state.step}…`);
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
  listPages();
}

async function start(path, body) {
  const reply = await fetch(path, {method: 'POST', body});
  if (reply.status !== 202) {
    say(await refusal(reply));
    return;
  }
  await follow((await reply.json()).job);
}

async function remove(name) {
  const form = new FormData();
  form.append('csrf', csrf);
  form.append('name', name);
  await start('/api/pages/remove', form);
}

async function preview(name) {
  const form = new FormData();
  form.append('csrf', csrf);
  form.append('name', name);
  await start('/api/pages/preview', form);
}

// The page's card: its last preview (when one was drawn), and a button that draws it again.
function previewCell(name, drawn) {
  const cell = document.createElement('td');
  const picture = document.createElement('img');
  picture.className = 'preview';
  picture.alt = `${name} as a reader's screen shows it`;
  picture.hidden = true;
  picture.addEventListener('load', () => { picture.hidden = false; });
  if (drawn) {
    picture.src = `/api/pages/preview?name=${encodeURIComponent(name)}&at=${Date.now()}`;
  }
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Preview';
  button.addEventListener('click', () => preview(name));
  cell.append(picture, button);
  return cell;
}

async function listPages() {
  const reply = await fetch('/api/pages');
  if (!reply.ok) {
    return;
  }
  const pages = await reply.json();
  const table = document.getElementById('published');
  const head = document.createElement('tr');
  for (const title of ['Page', 'Recognised from', 'On a reader\'s screen', '']) {
    const cell = document.createElement('th');
    cell.textContent = title;
    head.appendChild(cell);
  }
  const rows = [head];
  const add = (name, home) => {
    const row = document.createElement('tr');
    row.dataset.page = name;
    for (const text of [name, home]) {
      const cell = document.createElement('td');
      cell.textContent = text;
      row.appendChild(cell);
    }
    row.appendChild(previewCell(name, pages.previews.includes(name)));
    const cell = document.createElement('td');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = 'Remove';
    button.addEventListener('click', () => remove(name));
    cell.appendChild(button);
    row.appendChild(cell);
    rows.push(row);
  };
  pages.device.forEach((name) => add(name, 'device database'));
  pages.cloud.forEach((name) => add(name, 'cloud collection'));
  table.replaceChildren(...rows);
  if (pages.error) {
    say(`The published device database does not read: ${pages.error}`);
  }
}

const contentMessage = document.getElementById('content-message');

async function loadRecord() {
  const name = document.getElementById('content-name').value;
  const reply = await fetch(`/api/pages/record?name=${encodeURIComponent(name)}`);
  if (!reply.ok) {
    contentMessage.textContent = await refusal(reply);
    return;
  }
  document.getElementById('content-record').value = JSON.stringify(await reply.json(), null, 2);
  contentMessage.textContent = `${name}: record loaded.`;
}

async function saveContent(path, form, done) {
  form.append('csrf', csrf);
  const reply = await fetch(path, {method: 'POST', body: form});
  if (!reply.ok) {
    contentMessage.textContent = await refusal(reply);
    return;
  }
  await loadRecord();
  contentMessage.textContent = done;
}

document.getElementById('load-record').addEventListener('click', () => loadRecord());
document.getElementById('attach-video').addEventListener('click', () => {
  const form = new FormData();
  form.append('name', document.getElementById('content-name').value);
  form.append('video', document.getElementById('content-video').files[0] || new Blob());
  saveContent('/api/pages/video', form, 'The video is attached and the page switched on.');
});
document.getElementById('attach-bundle').addEventListener('click', () => {
  const form = new FormData();
  form.append('name', document.getElementById('content-name').value);
  form.append('bundle', document.getElementById('content-bundle').files[0] || new Blob());
  saveContent('/api/pages/bundle', form, 'The 3D bundle is attached and the page switched on.');
});
document.getElementById('content-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const form = new FormData();
  form.append('name', document.getElementById('content-name').value);
  form.append('record', document.getElementById('content-record').value);
  saveContent('/api/pages/record', form, 'The record is saved.');
});
document.getElementById('check-page').addEventListener('click', () => check());
document.getElementById('publish-form').addEventListener('submit', (event) => {
  event.preventDefault();
  start('/api/pages/publish', pageForm());
});
listPages();
