"""What every end-to-end run needs: a private Xvfb screen, the development server on a free port,
the agent placed beside a server-url.txt, and the operator API. Shared by the agent e2e scripts."""
import json
import os
import shutil
import subprocess
import time
import urllib.error
import urllib.request


class Failure(Exception):
    pass


def wait_for(what, condition, timeout=30.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def start_xvfb(width, height):
    """Xvfb on a display number of its own choosing: (process, ":N")."""
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height),
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        proc.kill()
        raise Failure("Xvfb gave no display")
    return proc, ":" + number


def start_dev_server(server_exe, work, log_path=None):
    """The development server over plain HTTP on a free port: (process, base URL, operator key)."""
    key_file = os.path.join(work, "operator.key")
    with open(key_file, "w") as f:
        f.write("e2e-" + os.urandom(12).hex() + "\n")
    port_file = os.path.join(work, "ports.json")
    out = open(log_path, "w") if log_path else subprocess.DEVNULL
    proc = subprocess.Popen([server_exe, "--no-https", "--http-port", "0", "--port-file", port_file,
                             "--operator-key-file", key_file, "--state-dir", os.path.join(work, "state"), "--quiet"],
                            stdout=out, stderr=subprocess.STDOUT)
    wait_for("the server's port file", lambda: os.path.exists(port_file) and os.path.getsize(port_file) > 0)
    time.sleep(0.2)  # the port file is written before it is complete on a busy machine
    with open(port_file) as f:
        base = "http://127.0.0.1:%d" % json.load(f)["http"]
    with open(key_file) as f:
        return proc, base, f.read().strip()


def place_agent(agent_exe, folder, base):
    """Copies the agent into folder beside a server-url.txt naming base; returns the copy's path."""
    os.makedirs(folder, exist_ok=True)
    shutil.copy(agent_exe, folder)
    with open(os.path.join(folder, "server-url.txt"), "w") as f:
        f.write(base + "\n")
    return os.path.join(folder, os.path.basename(agent_exe))


class OperatorApi:
    def __init__(self, base, key):
        self.base = base
        self.key = key

    def call(self, method, path, body=None, raw=None, timeout=30):
        """(payload, headers); JSON answers are decoded. A frame wait that runs out re-raises its
        HTTPError for the caller; any other error status is a Failure."""
        data = raw if raw is not None else (json.dumps(body).encode("utf-8") if body is not None else None)
        request = urllib.request.Request(self.base + "/api/operator" + path, data=data, method=method)
        request.add_header("Authorization", "Bearer " + self.key)
        if body is not None:
            request.add_header("Content-Type", "application/json; charset=utf-8")
        elif raw is not None:
            request.add_header("Content-Type", "application/octet-stream")
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                payload = response.read()
                if response.headers.get("Content-Type", "").startswith("application/json"):
                    return json.loads(payload), response.headers
                return payload, response.headers
        except urllib.error.HTTPError as error:
            if error.code == 404 and "/frame" in path and "wait=" in path:
                raise
            raise Failure("%s %s: %d %s" % (method, path, error.code, error.read().decode(errors="replace")))

    def json(self, method, path, body=None, raw=None):
        return self.call(method, path, body, raw)[0]
