// The saved settings live in the browser's IndexedDB: before the game starts, the data folder
// is mounted over it and filled from it; the store copies each save back (FS.syncfs(false)).
// The folder is the game's default one under emscripten's home, /home/web_user.
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
  var dir = '/home/web_user/.local/share/wheatroad';
  FS.mkdirTree(dir);
  FS.mount(IDBFS, {}, dir);
  addRunDependency('saved settings');
  FS.syncfs(true, function(err) {
    if (err) console.error('settings: the browser storage could not be read: ' + err);
    removeRunDependency('saved settings');
  });
});
