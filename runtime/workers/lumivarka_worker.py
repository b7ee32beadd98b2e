"""Lumivarka's native Python worker.

Requests arrive on standard input, one JSON message per line; every answer
goes out as one JSON message per line on the protocol descriptor named by
LUMIVARKA_PROTOCOL_FD. Standard output and standard error are not the
protocol: what code writes to sys.stdout and sys.stderr during a run is sent
as "stdout" and "stderr" messages, and what reaches the real descriptors
(C extensions, child processes) is dropped by the application.

SIGINT interrupts the run in progress; the worker itself carries on.
"""

import signal

# Until the worker's own handler is in place an interrupt has no run to
# stop; the default handler would end the worker instead.
signal.signal(signal.SIGINT, lambda signum, frame: None)

import ast  # noqa: E402 - after the handler, so that an early interrupt is harmless
import base64
import builtins
import importlib
import io
import json
import os
import select
import shutil
import subprocess
import sys
import traceback

# No display: figures are drawn off screen and sent as images.
os.environ["MPLBACKEND"] = "Agg"

CELL_FILENAME = "<cell>"


def open_protocol():
    try:
        return int(os.environ.get("LUMIVARKA_PROTOCOL_FD", "3"))
    except ValueError:
        return 3


PROTOCOL_FD = open_protocol()


class State:
    run_id = None
    in_user_code = False
    sending = False
    pending_interrupt = False
    # The runs the application asked to interrupt. A signal says only that
    # an interrupt line was written; the line says which run it is for, so
    # an interrupt that comes late never stops the run after its own.
    interrupted = set()
    # Standard input is being read by the main code: the handler must not
    # read it too, or the two reads could join their bytes out of order.
    reading = False
    signalled = False


state = State()


# What an installer says when the package index cannot be reached.
NETWORK_FAILURES = ("dns error", "failed to lookup address", "name or service not known", "temporary failure in name",
                    "could not connect", "connection refused", "network is unreachable", "offline",
                    "error sending request")

RUNTIME_FOLDERS = (("/data/", "LUMIVARKA_DATA_ROOT"), ("/src/", "LUMIVARKA_SRC_ROOT"))


def file_name_under(path, prefix):
    """The <name> of "<prefix><name>" when it is a single file name, else None."""
    if not path.startswith(prefix):
        return None
    name = path[len(prefix):]
    if not name or name in (".", "..") or "/" in name or "\\" in name or "\0" in name:
        return None
    return name


def local_file_path(path):
    """The file on this computer for a runtime path "/data/<name>" or
    "/src/<name>": <name> in the paper's data or source folder. Nothing is
    written anywhere else."""
    for prefix, variable in RUNTIME_FOLDERS:
        if not path.startswith(prefix):
            continue
        name = file_name_under(path, prefix)
        root = os.environ.get(variable)
        if not root:
            raise ValueError("this runtime has no folder for %s" % prefix)
        if name is None:
            raise ValueError("not a file name: %r" % path[len(prefix):])
        return os.path.join(root, name)
    raise ValueError("not a data or source path: %r" % path)


def mapped_path(path):
    """What the file functions open for a path code passes them: a runtime
    path "/data/<name>" or "/src/<name>" becomes the file in the paper's
    folder; every other path, descriptor or object stays as it is."""
    if isinstance(path, int):
        return path
    try:
        text = os.fspath(path)
    except TypeError:
        return path
    raw = isinstance(text, bytes)
    if raw:
        text = os.fsdecode(text)
    for prefix, variable in RUNTIME_FOLDERS:
        name = file_name_under(text, prefix)
        root = os.environ.get(variable)
        if name is not None and root:
            local = os.path.join(root, name)
            return os.fsencode(local) if raw else local
    return path


def map_runtime_paths():
    """Lets code address the paper's files as every runtime does, at
    "/data/<name>" and "/src/<name>": the functions that open or look at a
    file by name take the mapped path. open() and io.open() cover pathlib,
    gzip, csv, numpy and pandas readers; os.stat() covers os.path.exists(),
    isfile(), getsize() and Path.exists()."""
    original_open = builtins.open

    def open_mapped(file, *args, **kwargs):
        return original_open(mapped_path(file), *args, **kwargs)

    builtins.open = open_mapped
    io.open = open_mapped

    def by_first_argument(original):
        def mapped(path, *args, **kwargs):
            return original(mapped_path(path), *args, **kwargs)

        mapped.__name__ = original.__name__
        mapped.__doc__ = original.__doc__
        return mapped

    for name in ("open", "stat", "lstat", "access"):
        setattr(os, name, by_first_argument(getattr(os, name)))


def runtime_paths(text):
    """The paper's files as code names them, "/data/<name>" and "/src/<name>",
    in place of the folders on this computer they are kept in."""
    for prefix, variable in RUNTIME_FOLDERS:
        root = os.environ.get(variable)
        if root:
            text = text.replace(root.rstrip("/") + "/", prefix)
    return text


def send(message):
    if message.get("kind") in ("stdout", "stderr", "failed", "value"):
        for field in ("text", "errorMessage", "traceback", "repr"):
            if isinstance(message.get(field), str):
                message[field] = runtime_paths(message[field])
    # ASCII JSON: a lone surrogate in user text cannot make the line
    # unwritable, and the application reads it back unchanged.
    line = (json.dumps(message, ensure_ascii=True, separators=(",", ":")) + "\n").encode("ascii")
    was_sending = state.sending
    state.sending = True
    try:
        view = memoryview(line)
        while view:
            written = os.write(PROTOCOL_FD, view)
            view = view[written:]
    finally:
        state.sending = was_sending
    # An interrupt that came while the line was being written is honoured
    # now, so that no half line ever reaches the application.
    if state.in_user_code and not state.sending and state.pending_interrupt:
        state.pending_interrupt = False
        raise KeyboardInterrupt


class Requests:
    """Request lines from standard input, read without a hidden buffer, so
    that interrupt lines already sent can be picked out while a run goes on."""

    def __init__(self):
        self.buffer = bytearray()
        self.scanned = 0

    def readline(self):
        while True:
            end = self.buffer.find(b"\n", self.scanned)
            if end >= 0:
                line = bytes(self.buffer[:end])
                del self.buffer[:end + 1]
                self.scanned = 0
                return line
            self.scanned = len(self.buffer)
            state.reading = True
            try:
                chunk = os.read(0, 1 << 20)
                if chunk:
                    self.buffer += chunk
            finally:
                state.reading = False
            if not chunk:
                line = bytes(self.buffer)
                self.buffer.clear()
                return line if line else None

    def collect_interrupts(self):
        """Reads what has arrived without waiting and notes the runs that
        interrupt lines name. The lines stay where they are, in order."""
        while True:
            state.signalled = False
            state.reading = True
            try:
                while True:
                    try:
                        readable, _, _ = select.select([0], [], [], 0)
                    except (OSError, ValueError):
                        break
                    if not readable:
                        break
                    chunk = os.read(0, 1 << 20)
                    if not chunk:
                        break
                    self.buffer += chunk
            finally:
                state.reading = False
            # A signal that came while this was reading found it busy.
            if not state.signalled:
                break
        start = 0
        while True:
            end = self.buffer.find(b"\n", start)
            if end < 0:
                break
            line = self.buffer[start:end]
            start = end + 1
            if len(line) < 1024 and b"interrupt" in line:
                note_interrupt(parse_request(bytes(line)))


requests = Requests()


def parse_request(line):
    text = line.decode("utf-8", errors="replace").strip()
    if not text:
        return None
    try:
        message = json.loads(text)
    except ValueError:
        return None
    return message if isinstance(message, dict) else None


def note_interrupt(message):
    if message is not None and message.get("kind") == "interrupt" and isinstance(message.get("id"), str):
        state.interrupted.add(message["id"])


requests = Requests()


def on_interrupt(signum, frame):
    if state.reading:
        state.signalled = True
        return
    requests.collect_interrupts()
    if state.run_id is None or state.run_id not in state.interrupted:
        return
    if state.in_user_code and not state.sending:
        raise KeyboardInterrupt
    state.pending_interrupt = True


class OutputStream(io.TextIOBase):
    """sys.stdout or sys.stderr during a run: sends whole lines as they come,
    the rest when the run ends or the code flushes."""

    def __init__(self, kind):
        self.kind = kind
        self.pending = []

    @property
    def encoding(self):
        return "utf-8"

    def writable(self):
        return True

    def isatty(self):
        return False

    def write(self, text):
        if not isinstance(text, str):
            raise TypeError("write() argument must be str, not %s" % type(text).__name__)
        if not text:
            return 0
        self.pending.append(text)
        if "\n" in text:
            joined = "".join(self.pending)
            cut = joined.rfind("\n") + 1
            self.pending = [joined[cut:]] if cut < len(joined) else []
            self.emit(joined[:cut])
        return len(text)

    def flush(self):
        if self.pending:
            joined = "".join(self.pending)
            self.pending = []
            self.emit(joined)

    def emit(self, text):
        if state.run_id is not None:
            send({"kind": self.kind, "id": state.run_id, "text": text})


class Worker:
    def __init__(self):
        self.namespace = None
        self.reset()
        self.stdout = OutputStream("stdout")
        self.stderr = OutputStream("stderr")

    def reset(self):
        self.namespace = {"__name__": "__main__", "__builtins__": builtins}

    # --- runs -------------------------------------------------------------

    def run(self, message):
        run_id = message.get("id")
        code = message.get("code") or ""
        context = read_figure_context(message.get("hostContext") or os.environ.get("FENNIK_HOST_CONTEXT"))
        # An interrupt sent before the run got here is already in the input.
        state.run_id = run_id
        requests.collect_interrupts()
        if run_id in state.interrupted:
            state.pending_interrupt = True
        saved = sys.stdout, sys.stderr
        sys.stdout, sys.stderr = self.stdout, self.stderr
        outcome = None
        value = None
        try:
            value = self.execute(code)
        except KeyboardInterrupt:
            outcome = {"kind": "failed", "id": run_id, "errorMessage": "Execution interrupted.", "errorKind": "cancelled"}
        except BaseException as error:  # noqa: B036 - the user's SystemExit must not end the worker
            outcome = failure(run_id, error)
        finally:
            state.in_user_code = False
            sys.stdout, sys.stderr = saved
        try:
            self.stdout.flush()
            self.stderr.flush()
            if outcome is None:
                if value is not None:
                    send({"kind": "value", "id": run_id, "repr": printed_value(value)})
                for plot in collect_figures(run_id, context):
                    send(plot)
                outcome = {"kind": "result", "id": run_id, "ok": True}
            else:
                discard_figures()
        except BaseException as error:
            outcome = failure(run_id, error)
        # Cleared before the end goes out: an interrupt that comes once the
        # application can know the run ended is for a later run.
        state.run_id = None
        state.pending_interrupt = False
        state.interrupted.discard(run_id)
        send(outcome)

    def execute(self, code):
        tree = ast.parse(code, filename=CELL_FILENAME, mode="exec")
        last = None
        if tree.body and isinstance(tree.body[-1], ast.Expr):
            last = ast.Expression(tree.body.pop().value)
        body = compile(tree, CELL_FILENAME, "exec")
        tail = compile(last, CELL_FILENAME, "eval") if last is not None else None
        state.in_user_code = True
        if state.pending_interrupt:
            state.pending_interrupt = False
            raise KeyboardInterrupt
        exec(body, self.namespace)
        value = eval(tail, self.namespace) if tail is not None else None
        state.in_user_code = False
        return value

    # --- installs and files -------------------------------------------------

    def install(self, message):
        install_id = message.get("id")
        wanted = []
        for package in message.get("packages") or []:
            name = package.get("name", "")
            version = package.get("version")
            if not installed_as_asked(name, version):
                wanted.append(name + "==" + version if version else name)
        if not wanted:
            send({"kind": "installed", "id": install_id, "ok": True})
            return
        # Packages go only into an environment of the paper's own (or one
        # the writer chose), never into this computer's own Python.
        uv = os.environ.get("LUMIVARKA_UV") or shutil.which("uv")
        if sys.prefix == sys.base_prefix:
            if not uv:
                refusal = ("uv isn't installed, so %s can't be installed into an environment of this paper's "
                           "own. Get uv in Settings → Compute (Get uv), then install again." % ", ".join(wanted))
            else:
                refusal = ("%s is this computer's own Python; Lumivarka doesn't install packages into it. "
                           "Install %s with your system's package manager, or let the paper use its own "
                           "environment." % (sys.executable, ", ".join(wanted)))
            send({"kind": "failed", "id": install_id, "errorMessage": refusal, "errorKind": "execution"})
            return
        # The package index to install from, when the app names one.
        index = message.get("repos")
        source = ["--index-url", index] if index else []
        if uv:
            command = [uv, "pip", "install", "--python", sys.executable] + source + ["--"] + wanted
        else:
            command = ([sys.executable, "-m", "pip", "install", "--disable-pip-version-check"] + source
                       + ["--"] + wanted)
        try:
            finished = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        except OSError as error:
            send({"kind": "failed", "id": install_id, "errorMessage": str(error), "errorKind": "execution"})
            return
        if finished.returncode == 0:
            # Packages that came in after the worker started are found by
            # the next import.
            importlib.invalidate_caches()
            send({"kind": "installed", "id": install_id, "ok": True})
            return
        lines = (finished.stderr or finished.stdout or "").strip().splitlines()
        # The installer's own error line first, when it wrote one.
        errors = [i for i, line in enumerate(lines) if line.lower().startswith("error")]
        shown = lines[errors[0]:errors[0] + 5] if errors else lines[-5:]
        reason = "\n".join(shown) or "The installer ended with status %d." % finished.returncode
        if any(marker in "\n".join(lines).lower() for marker in NETWORK_FAILURES):
            reason = "No network connection: couldn't install %s.\n%s" % (", ".join(wanted), reason)
        send({"kind": "failed", "id": install_id, "errorMessage": reason, "errorKind": "execution"})

    def write_file(self, message):
        # The app waits for the answer that names its request.
        write_id = message.get("id")
        path = message.get("path") or ""
        try:
            target = local_file_path(path)
            data = base64.b64decode(message.get("data") or "")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            # A large file comes as a first piece and pieces to append.
            with open(target, "ab" if message.get("append") is True else "wb") as handle:
                handle.write(data)
        except Exception as error:
            send({"kind": "log", "language": "python", "text": "writeFile failed: %s" % error})
            send({"kind": "failed", "id": write_id, "errorMessage": "Couldn't write %s: %s" % (path, error),
                  "errorKind": "execution"})
            return
        send({"kind": "written", "id": write_id, "language": "python"})

    # --- the loop -----------------------------------------------------------

    def handle(self, message):
        kind = message.get("kind")
        if kind == "warmUp":
            send({"kind": "ready", "language": "python"})
        elif kind == "run":
            self.run(message)
        elif kind == "install":
            self.install(message)
        elif kind == "writeFile":
            self.write_file(message)
        elif kind == "reset":
            self.reset()
        elif kind == "interrupt":
            # Read after its run ended: nothing left to stop.
            state.interrupted.discard(message.get("id"))

    def serve(self):
        while True:
            try:
                line = requests.readline()
                if line is None:
                    return
                message = parse_request(line)
                if message is not None:
                    self.handle(message)
            except KeyboardInterrupt:
                # Came between the run's own guards: the run still ends.
                if state.run_id is not None:
                    run_id = state.run_id
                    state.run_id = None
                    state.in_user_code = False
                    state.pending_interrupt = False
                    state.interrupted.discard(run_id)
                    send({"kind": "failed", "id": run_id, "errorMessage": "Execution interrupted.",
                          "errorKind": "cancelled"})


def installed_as_asked(name, version):
    """Whether the distribution `name` is installed (in `version`, when given)."""
    import importlib.metadata
    try:
        found = importlib.metadata.version(name)
    except Exception:
        return False
    return version is None or found == version


def failure(run_id, error):
    if isinstance(error, SyntaxError):
        text = "".join(traceback.format_exception_only(type(error), error)).strip()
        return {"kind": "failed", "id": run_id, "errorMessage": text, "traceback": text, "errorKind": "execution"}
    tb = error.__traceback__
    # Only the user's frames: the worker's own are noise to the reader.
    while tb is not None and tb.tb_frame.f_code.co_filename != CELL_FILENAME:
        tb = tb.tb_next
    text = "".join(traceback.format_exception(type(error), error, tb)).rstrip()
    summary = "".join(traceback.format_exception_only(type(error), error)).strip()
    return {"kind": "failed", "id": run_id, "errorMessage": summary, "traceback": text, "errorKind": "execution"}


def printed_value(value):
    return repr(value)


# --- figures ---------------------------------------------------------------


def read_figure_context(path):
    if not path:
        return None
    try:
        with open(path, "r", encoding="utf-8") as handle:
            context = json.load(handle)
    except (OSError, ValueError):
        return None
    if not isinstance(context, dict) or not context.get("figure_dir"):
        return None
    return context


def pyplot_if_used():
    if "matplotlib.pyplot" not in sys.modules:
        return None
    return sys.modules["matplotlib.pyplot"]


def discard_figures():
    plt = pyplot_if_used()
    if plt is not None:
        plt.close("all")


def collect_figures(run_id, context):
    plt = pyplot_if_used()
    if plt is None:
        return []
    plots = []
    try:
        for index, number in enumerate(plt.get_fignums()):
            figure = plt.figure(number)
            record = None
            dpi = 100
            if context is not None:
                dpi = int(context.get("dpi") or 144)
                record = write_context_figure(figure, run_id, index, context, dpi)
            buffer = io.BytesIO()
            figure.savefig(buffer, format="png", dpi=dpi)
            plot = {"kind": "plot", "id": run_id, "mime": "image/png",
                    "data": base64.b64encode(buffer.getvalue()).decode("ascii")}
            if record is not None:
                plot["figure"] = record
            plots.append(plot)
    finally:
        plt.close("all")
    return plots


def write_context_figure(figure, run_id, index, context, dpi):
    """Draws the figure at the paper's column width into the context's figure
    folder, in the formats its outputs pick from."""
    try:
        width_mm = float(context.get("width_mm") or 0)
        width_in, height_in = figure.get_size_inches()
        if width_mm > 0 and width_in > 0:
            scaled_height = height_in * (width_mm / 25.4) / width_in
            figure.set_size_inches(width_mm / 25.4, scaled_height)
        width_in, height_in = figure.get_size_inches()
        folder = context["figure_dir"]
        os.makedirs(folder, exist_ok=True)
        figure_id = "%s-%d" % ((run_id or "figure")[:8].lower(), index + 1)
        formats = ["png", "svg"]
        if context.get("output") == "pdf":
            formats.append("pdf")
        files = {}
        for name in formats:
            path = os.path.join(folder, figure_id + "." + name)
            figure.savefig(path, format=name, dpi=dpi)
            files[name] = path
        return {"id": figure_id, "files": files, "alt": "", "width_mm": round(width_in * 25.4, 1),
                "height_mm": round(height_in * 25.4, 1)}
    except Exception:
        return None


def main():
    signal.signal(signal.SIGINT, on_interrupt)
    map_runtime_paths()
    Worker().serve()


if __name__ == "__main__":
    main()
