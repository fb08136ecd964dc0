// The local service's API seen from a test: a session signed in through the development sign-in
// page over plain HTTP, and JSON requests with its token.

// The redirect that the service's sign-in page allows for a browser sign-in.
const CALLBACK = 'http://localhost:3000/auth/callback';

export async function signInOverHttp(serviceUrl) {
  const authorize = await fetch(`${serviceUrl}/oauth/authorize`, {
    method: 'POST',
    body: new URLSearchParams({
      client_id: 'quorvane-dev',
      response_type: 'code',
      scope: 'openid',
      state: 'test',
      redirect_uri: CALLBACK,
    }),
    redirect: 'manual',
  });
  const code = new URL(authorize.headers.get('location')).searchParams.get('code');
  const login = await (
    await fetch(`${serviceUrl}/api/auth/google`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code, redirect_uri: CALLBACK }),
    })
  ).json();
  const request = async (method, path, body) => {
    const response = await fetch(serviceUrl + path, {
      method,
      headers: { Authorization: `Bearer ${login.access_token}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  };
  return { token: login.access_token, user: login.user, request };
}
