"""A small board: waits for one telnet caller on a loopback port, negotiates the terminal the
way boards do, then starts the door with the caller's socket as descriptor 5 (ZARN_COM1=fd:5)
and reports the door's exit code. Usage: board.py PORTFILE RESULTFILE DOOR ARGS..."""
import os
import socket
import subprocess
import sys

port_file, result_file, door = sys.argv[1], sys.argv[2], sys.argv[3:]
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(30)
with open(port_file + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
caller, _ = listener.accept()
listener.close()
# IAC WILL ECHO, IAC WILL SGA, IAC DO SGA: the caller's keys come one by one, unechoed.
caller.sendall(bytes([255, 251, 1, 255, 251, 3, 255, 253, 3]))
caller.sendall(b"\r\nQuiet Harbour BBS - paging the sysop...\r\n")
fd = caller.detach()
if fd != 5:
    os.dup2(fd, 5, inheritable=True)
    os.close(fd)
env = dict(os.environ, ZARN_COM1="fd:5")
door_run = subprocess.run(door, env=env, pass_fds=[5], stdin=subprocess.DEVNULL, timeout=60)
os.close(5)
with open(result_file, "w") as f:
    f.write(str(door_run.returncode))
