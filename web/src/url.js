// Where the page's requests go: the server that served it, with the token of the page's own
// URL (?token=) on every one, the only place the token query is built.
const token = new URLSearchParams(location.search).get('token') || '';
const query = token ? '?token=' + encodeURIComponent(token) : '';

// A path of the server's, relative to the page ("scenarios.json", "meshes/...").
export function withToken(path) {
  return path.replace(/^\//, '') + query;
}

export function socketUrl() {
  return `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/ws${query}`;
}
