// The client core sends relative paths ("/api/tree"), which the page's origin resolves. Node's
// fetch has no origin, so this resolves them against the service that the current test started
// and passes everything else through unchanged. It also keeps each response's promise, so that
// a test can wait until the service has answered a request that the core sent in the background
// (the update stream, whose subscription exists once its answer has begun).

const nodeFetch = globalThis.fetch;
let serviceBase: string | undefined;

export interface SentRequest {
  url: string;
  method: string;
  response: Promise<Response>;
}

/** Every request sent since the last `routeRelativeRequestsTo`, in order. */
export const sentRequests: SentRequest[] = [];

export function routeRelativeRequestsTo(base: string): void {
  serviceBase = base;
  sentRequests.length = 0;
}

globalThis.fetch = (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
  let target = input;
  if (typeof input === 'string' && input.startsWith('/')) {
    if (!serviceBase) throw new Error(`no service to send ${input} to`);
    target = new URL(input, serviceBase).href;
  }
  const response = nodeFetch(target, init);
  sentRequests.push({ url: String(target), method: init?.method ?? 'GET', response });
  return response;
};
