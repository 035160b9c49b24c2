// Starts the app's wasm module in the page: sizes the canvas to the screen (and again on a
// turn or resize), hands the tenant's settings to the app and finds its files by their hashed
// names. The app's rules all run in the module; this file only starts it.
(function () {
  const page = window.lumoraPage;
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');

  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    canvas.width = Math.max(1, Math.round(box.width * ratio));
    canvas.height = Math.max(1, Math.round(box.height * ratio));
  }
  fitCanvas();
  window.addEventListener('resize', fitCanvas);
  if (screen.orientation) screen.orientation.addEventListener('change', fitCanvas);

  const fileName = (name) => page.files[name] || name;
  const script = document.createElement('script');
  script.src = fileName('lumora.js');
  script.onload = () => {
    LumoraModule({
      canvas,
      arguments: [JSON.stringify(page.settings)],
      locateFile: (name) => fileName(name),
      mainScriptUrlOrBlob: script.src,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    }).then((module) => {
      window.lumora = module;
      status.remove();
    }, (error) => {
      status.textContent = 'Lumora could not start: ' + error;
    });
  };
  document.head.appendChild(script);
})();
