// The dashboard's pages: read the period from the form, fetch the numbers, draw charts and
// tables. Every value from the server is set as text (never as markup): marker names and
// leads are what readers' devices sent.
'use strict';

const page = document.body.dataset.page;
const params = new URLSearchParams(location.search);
const markerName = params.get('name') || '';
const charts = {};

function localDay(date) {
  const y = date.getFullYear();
  const m = String(date.getMonth() + 1).padStart(2, '0');
  const d = String(date.getDate()).padStart(2, '0');
  return `${y}-${m}-${d}`;
}

function offsetLabel(minutes) {
  const sign = minutes < 0 ? '−' : '+';
  const abs = Math.abs(minutes);
  return `UTC${sign}${String(Math.floor(abs / 60)).padStart(2, '0')}:${String(abs % 60).padStart(2, '0')}`;
}

function setUpPeriod() {
  const tz = document.getElementById('tz');
  const browserOffset = Math.round(-new Date().getTimezoneOffset() / 30) * 30;
  for (let minutes = -12 * 60; minutes <= 14 * 60; minutes += 30) {
    const option = document.createElement('option');
    option.value = String(minutes);
    option.textContent = offsetLabel(minutes);
    tz.appendChild(option);
  }
  const today = new Date();
  const monthAgo = new Date(today.getTime() - 29 * 86400000);
  document.getElementById('from').value = params.get('from') || localDay(monthAgo);
  document.getElementById('to').value = params.get('to') || localDay(today);
  tz.value = params.get('tz') || String(browserOffset);
  document.getElementById('period').addEventListener('submit', (event) => {
    event.preventDefault();
    load();
  });
}

function periodQuery() {
  const query = new URLSearchParams({
    from: document.getElementById('from').value,
    to: document.getElementById('to').value,
    tz: document.getElementById('tz').value,
  });
  if (page === 'marker') query.set('name', markerName);
  return query;
}

async function fetchJson(path, query) {
  const response = await fetch(`${path}?${query}`, { credentials: 'same-origin' });
  if (response.status === 401) {
    location.href = '/login';
    throw new Error('signed out');
  }
  if (!response.ok) throw new Error(await response.text());
  return response.json();
}

function fillTable(id, table, linkMarkers) {
  const element = document.getElementById(id);
  element.replaceChildren();
  const head = element.createTHead().insertRow();
  table.columns.forEach((column, index) => {
    const th = document.createElement('th');
    th.textContent = column;
    if (table.rows.length > 0 && typeof table.rows[0][index] === 'number') th.className = 'number';
    head.appendChild(th);
  });
  const body = element.createTBody();
  if (table.rows.length === 0) {
    const cell = body.insertRow().insertCell();
    cell.colSpan = table.columns.length;
    cell.className = 'empty';
    cell.textContent = 'Nothing recorded in this period.';
    return;
  }
  for (const row of table.rows) {
    const tr = body.insertRow();
    row.forEach((value, index) => {
      const cell = tr.insertCell();
      if (typeof value === 'number') cell.className = 'number';
      if (linkMarkers && table.columns[index] === 'marker' && value !== '') {
        const link = document.createElement('a');
        const query = periodQuery();
        query.set('name', value);
        link.href = `/marker?${query}`;
        link.textContent = value;
        cell.appendChild(link);
      } else {
        cell.textContent = String(value);
      }
    });
  }
}

function draw(id, config) {
  if (charts[id]) charts[id].destroy();
  charts[id] = new Chart(document.getElementById(id), config);
}

// A chart with nothing to show says so, as the tables do.
function noteEmpty(id, empty) {
  const canvas = document.getElementById(id);
  let note = canvas.parentElement.querySelector('.empty-note');
  if (!note) {
    note = document.createElement('p');
    note.className = 'empty-note';
    note.textContent = 'Nothing recorded in this period.';
    canvas.parentElement.appendChild(note);
  }
  note.hidden = !empty;
  canvas.hidden = empty;
}

function drawScans(table) {
  noteEmpty('scans-chart', sum(table, 1) === 0);
  draw('scans-chart', {
    type: 'line',
    data: {
      labels: table.rows.map((row) => row[0].slice(5)),
      datasets: [{ label: 'scans', data: table.rows.map((row) => row[1]), borderColor: '#1f6feb',
                   backgroundColor: 'rgba(31, 111, 235, .12)', fill: true,
                   cubicInterpolationMode: 'monotone', pointRadius: 2 }],
    },
    options: { maintainAspectRatio: false, animation: false, plugins: { legend: { display: false } },
               scales: { y: { beginAtZero: true, ticks: { precision: 0 } } } },
  });
}

function drawShares(id, table) {
  noteEmpty(id, table.rows.length === 0);
  draw(id, {
    type: 'doughnut',
    data: {
      labels: table.rows.map((row) => row[0]),
      datasets: [{ data: table.rows.map((row) => row[1]),
                   backgroundColor: ['#1f6feb', '#f78166', '#3fb950', '#d29922', '#8957e5'] }],
    },
    options: { maintainAspectRatio: false, animation: false, plugins: { legend: { position: 'right' } } },
  });
}

function sum(table, column) {
  return table.rows.reduce((total, row) => total + row[column], 0);
}

function showTotals(cards) {
  const element = document.getElementById('totals');
  element.replaceChildren();
  for (const [label, value] of cards) {
    const card = document.createElement('div');
    card.className = 'card';
    const number = document.createElement('div');
    number.className = 'value';
    number.textContent = String(value);
    const caption = document.createElement('div');
    caption.className = 'label';
    caption.textContent = label;
    card.append(number, caption);
    element.appendChild(card);
  }
}

function countAction(table, action) {
  return table.rows.filter((row) => row[1] === action).reduce((total, row) => total + row[3], 0);
}

function setExportLinks() {
  for (const link of document.querySelectorAll('a.export')) {
    const query = periodQuery();
    if (page === 'marker') {
      query.delete('name');
      query.set('marker', markerName);
    }
    link.href = `/export/${link.dataset.table}.csv?${query}`;
  }
}

// The charts both pages show: scans per day, and the shares of content and platforms.
function drawCharts(data) {
  drawScans(data.scans_per_day);
  drawShares('content-chart', data.content);
  drawShares('platforms-chart', data.platforms);
}

async function load() {
  setExportLinks();
  if (page === 'overview') {
    const data = await fetchJson('/api/overview', periodQuery());
    drawCharts(data);
    fillTable('top_pages', data.top_pages, true);
    fillTable('calls_to_action', data.calls_to_action, true);
    fillTable('accounts', data.accounts, false);
    fillTable('places', data.places, false);
    const accounts = Object.fromEntries(data.accounts.rows);
    showTotals([
      ['scans', sum(data.scans_per_day, 1)],
      ['video plays', data.content.rows[0][1]],
      ['3D views', data.content.rows[1][1]],
      ['lead forms', countAction(data.calls_to_action, 'opt-in form') + countAction(data.calls_to_action, 'call-in')],
      ['social clicks', countAction(data.calls_to_action, 'social click')],
      ['sign-ups', accounts['sign-ups']],
      ['registrations', accounts['registrations']],
    ]);
  } else {
    document.getElementById('marker-name').textContent = markerName;
    document.title = `Lumora AR dashboard: ${markerName}`;
    const data = await fetchJson('/api/marker', periodQuery());
    drawCharts(data);
    fillTable('calls_to_action', data.calls_to_action, false);
    fillTable('recent', data.recent, false);
    showTotals([
      ['scans', sum(data.scans_per_day, 1)],
      ['video plays', data.content.rows[0][1]],
      ['3D views', data.content.rows[1][1]],
      ['lead forms', countAction(data.calls_to_action, 'opt-in form') + countAction(data.calls_to_action, 'call-in')],
      ['social clicks', countAction(data.calls_to_action, 'social click')],
    ]);
  }
}

async function showLeads() {
  const data = await fetchJson('/api/leads', periodQuery());
  fillTable('leads', data.leads, false);
}

document.addEventListener('DOMContentLoaded', () => {
  setUpPeriod();
  const leadsButton = document.getElementById('show-leads');
  if (leadsButton) leadsButton.addEventListener('click', showLeads);
  load();
});
