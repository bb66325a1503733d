// The page's query string is the game's command line, one argument per '&'-separated part:
// index.html?--promo-server=http://127.0.0.1:8080/&--ads=test (for development and tests).
Module.arguments = location.search.length > 1 ? location.search.slice(1).split('&').map(decodeURIComponent) : [];
