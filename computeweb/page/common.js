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

// Puts one piece of a file where it belongs in an engine's in-memory file
// system (`FS`, Emscripten's). The first piece makes the whole file's room at
// once: appended piece by piece, the file would be grown by an eighth at a
// time, everything before copied each time and the copies kept until they
// are collected, several times the file's size. The last piece's `size` is
// where the file ends, which cuts a file that came shorter than it was.
export function writeFilePiece(FS, path, bytes, offset, size) {
  const stream = FS.open(path, offset === 0 ? "w" : "r+");
  try {
    if (offset === 0 && size > bytes.length) FS.ftruncate(stream.fd, size);
    FS.write(stream, bytes, 0, bytes.length, offset);
    if (FS.stat(path).size > size) FS.ftruncate(stream.fd, size);
  } finally {
    FS.close(stream);
  }
}

// Where a "writeFile" message puts its piece, when it says.
export function filePlace(message) {
  const whole = (n) => typeof n === "number" && Number.isSafeInteger(n) && n >= 0;
  return whole(message.offset) && whole(message.size) ? { offset: message.offset, size: message.size } : null;
}
