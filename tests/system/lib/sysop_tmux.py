"""The sysop's terminal in tmux for the system tests written in Python: a session of 80 x 25 that
runs the program as its foreground job under a parent that repairs nothing of the terminal
after it; its screen, its keys, the program's process and the terminal's modes."""
import os
import shlex
import subprocess
import time


def tmux(*args):
    return subprocess.run(["tmux"] + list(args), capture_output=True, text=True).stdout


class SysopTerminal:
    def __init__(self, name, folder, command, env=None):
        """command: the program's argument list; its exit code goes to folder/rc when it ends."""
        self.name = "%s-%d" % (name, os.getpid())
        self.folder = folder
        self.rc_path = os.path.join(folder, "rc")
        assignments = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in (env or {}).items())
        wrapper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "no_repair.py")
        line = "cd %s && exec env %s /usr/bin/python3 %s %s %s" % (
            shlex.quote(folder), assignments, shlex.quote(wrapper), shlex.quote(self.rc_path),
            " ".join(shlex.quote(a) for a in command))
        tmux("kill-session", "-t", self.name)
        tmux("new-session", "-d", "-s", self.name, "-x", "80", "-y", "25", "sh -c %s" % shlex.quote(line))
        self.shell = int(tmux("display-message", "-p", "-t", self.name, "#{pane_pid}").strip())
        self.tty = tmux("display-message", "-p", "-t", self.name, "#{pane_tty}").strip()

    def close(self):
        tmux("kill-session", "-t", self.name)

    def screen(self):
        return tmux("capture-pane", "-p", "-t", self.name)

    def rows(self):
        return self.screen().split("\n")

    def status_line(self):
        rows = self.rows()
        return rows[24] if len(rows) > 24 else ""

    def keys(self, *keys):
        tmux("send-keys", "-t", self.name, *keys)

    def program_pid(self):
        """The program under the pane's shell, or None."""
        try:
            with open("/proc/%d/task/%d/children" % (self.shell, self.shell)) as f:
                for pid in f.read().split():
                    return int(pid)
        except OSError:
            pass
        return None

    def state(self, pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return None

    def modes(self):
        """The terminal's modes as stty tells them."""
        return subprocess.run(["stty", "-F", self.tty, "-a"], capture_output=True, text=True).stdout.split()

    def exit_code(self):
        try:
            with open(self.rc_path) as f:
                text = f.read().strip()
            return int(text) if text else None
        except OSError:
            return None


def wait_until(predicate, timeout, step=0.01):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()
