// The node build reads the real file system and the real environment, as the native binary does:
// $ORB_ASSETS, $ORBELLO_DATA_DIR, $HOME and the rest.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  for (var name in process.env) ENV[name] = process.env[name];
});
// Node 18 and later have fetch, which emscripten 3.1.6 then uses on a file path and fails; the
// binary is read from beside this file instead.
Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'orbello-node.wasm'));
