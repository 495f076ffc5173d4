"""What a caller's terminal shows of the bytes the program sent: its telnet layer takes out the
commands and the negotiation. Shared by the system tests and the load tool."""

IAC, SB, SE = 255, 250, 240


def strip_telnet(data):
    """The caller's terminal after its telnet layer: commands and negotiation removed."""
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        if b != IAC:
            out.append(b)
            i += 1
            continue
        if i + 1 >= len(data):
            break
        cmd = data[i + 1]
        if cmd == IAC:
            out.append(IAC)
            i += 2
        elif cmd in (251, 252, 253, 254):
            i += 3
        elif cmd == SB:
            end = data.find(bytes([IAC, SE]), i + 2)
            i = len(data) if end < 0 else end + 2
        else:
            i += 2
    return bytes(out)
