// What the bridge and the Python worker both use.

export function errorText(e) {
  return e && e.message ? String(e.message) : String(e);
}

export function base64ToBytes(text) {
  const binary = atob(text || "");
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
