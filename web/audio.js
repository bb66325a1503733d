// Browsers start a page's sound only from an input that counts as the player's gesture; on a
// phone that is the end of a touch, not its start, which is all SDL's own resume listens for.
// So each touch's end (and a key or click) resumes SDL's audio until it runs.
['touchend', 'pointerup', 'keydown', 'mousedown'].forEach(function(type) {
  document.addEventListener(type, function() {
    var sdl = Module['SDL2'];
    if (sdl && sdl.audioContext && sdl.audioContext.state === 'suspended') sdl.audioContext.resume();
  }, true);
});
