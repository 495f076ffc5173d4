#!/usr/bin/python3
"""Blind grading of a language file on a set of caller lines.

  tools/lab-grade.py sheet SET.txt OUT/ [--lng Zarn.Lng] [--lab build/zarn-lab] [--seed N]
      Answers every conversation of SET (an empty line ends one) with Zarn.Lng through
      `zarn-lab chat` and with nltk's ELIZA, and writes OUT/sheet.txt: each exchange shown with
      the exchange before it, both programs' exchanges shuffled together and numbered, nothing
      saying which program answered. OUT/key.json holds what the grader must not see.
  tools/lab-grade.py score OUT/
      Reads OUT/grades.tsv (number, relevance 0-2, person y/n, a line each) and prints each
      program's mean relevance and share of replies that pass for a person's, with Zarn's share
      of lines that fell through to the random section and its replies repeated within 5 turns.

The grader is someone who has not worked on the language file: they see only the sheet.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def conversations(path):
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    out, current = [], []
    for line in lines:
        if line.strip() == "":
            if current:
                out.append(current)
            current = []
        else:
            current.append(line)
    if current:
        out.append(current)
    return out


def zarn_replies(lab, lng, conversation, seed):
    """The coverage report's transcript of one conversation: a reply (or None) per caller line."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="latin-1") as f:
        f.write("\n".join(conversation) + "\n")
        name = f.name
    try:
        run = subprocess.run([lab, "coverage", lng, name, "--seed", str(seed), "--json", "--transcript"],
                             capture_output=True, text=True, encoding="latin-1")
        if run.returncode == 2:
            sys.exit(f"zarn-lab coverage failed: {run.stderr}")
        report = json.loads(run.stdout)
    finally:
        os.unlink(name)
    replies = [t.get("reply") for t in report["transcript"]]
    replies += [None] * (len(conversation) - len(replies))
    return replies, report


def eliza_replies(conversation):
    from nltk.chat.eliza import eliza_chatbot
    return [eliza_chatbot.respond(line) for line in conversation]


def exchanges(program, number, conversation, replies):
    items = []
    for i, (line, reply) in enumerate(zip(conversation, replies)):
        if reply is None:
            continue  # the conversation ended (the closing keyword) or the turn was dropped
        before = (conversation[i - 1], replies[i - 1]) if i > 0 else None
        items.append({"program": program, "conversation": number, "turn": i + 1,
                      "before": before, "caller": line, "reply": reply})
    return items


def make_sheet(args):
    os.makedirs(args.out, exist_ok=True)
    items, figures = [], {"lines": 0, "random": 0, "repeats": 0, "closing": 0}
    for n, conversation in enumerate(conversations(args.set), 1):
        replies, report = zarn_replies(args.lab, args.lng, conversation, args.seed + n)
        figures["lines"] += report["lines"]
        figures["random"] += report["answered"]["random"]
        figures["closing"] += report["answered"]["closing"]
        figures["repeats"] += len(report["repeats"])
        items += exchanges("zarn", n, conversation, replies)
        items += exchanges("eliza", n, conversation, eliza_replies(conversation))
    random.Random(args.seed).shuffle(items)
    with open(os.path.join(args.out, "sheet.txt"), "w", encoding="latin-1") as f:
        f.write("Each exchange below is a caller's line on a bulletin board and the reply they got\n"
                "from the sysop in chat, with the exchange just before it for context.\n"
                "Grade each reply in grades.tsv: number, relevance (0 off-topic or wrong, 1 generic\n"
                "but plausible, 2 on topic), person (y if a caller would take it for a person's\n"
                "reply, n if not), separated by tabs, one line per exchange.\n\n")
        for k, item in enumerate(items, 1):
            item["number"] = k
            f.write(f"#{k}\n")
            if item["before"]:
                f.write(f"  caller before: {item['before'][0]}\n  reply before:  {item['before'][1]}\n")
            else:
                f.write("  (the chat starts here)\n")
            f.write(f"  caller:        {item['caller']}\n  reply:         {item['reply']}\n\n")
    with open(os.path.join(args.out, "key.json"), "w", encoding="latin-1") as f:
        json.dump({"set": os.path.relpath(args.set, ROOT), "seed": args.seed, "figures": figures,
                   "items": items}, f, indent=1)
    print(f"{len(items)} exchanges in {args.out}/sheet.txt")


def score(args):
    with open(os.path.join(args.out, "key.json"), encoding="latin-1") as f:
        key = json.load(f)
    by_number = {item["number"]: item for item in key["items"]}
    totals = {}
    with open(os.path.join(args.out, "grades.tsv"), encoding="latin-1") as f:
        for row in f:
            fields = row.strip().split("\t")
            if len(fields) < 3 or not fields[0].strip().lstrip("#").isdigit():
                continue
            item = by_number[int(fields[0].strip().lstrip("#"))]
            t = totals.setdefault(item["program"], {"n": 0, "relevance": 0, "person": 0})
            t["n"] += 1
            t["relevance"] += int(fields[1])
            t["person"] += fields[2].strip().lower().startswith("y")
    missing = len(by_number) - sum(t["n"] for t in totals.values())
    fig = key["figures"]
    result = {"set": key["set"], "random_share": round(100 * fig["random"] / max(fig["lines"], 1), 1),
              "repeats_within_5": fig["repeats"], "ungraded": missing}
    for program, t in sorted(totals.items()):
        result[program] = {"graded": t["n"], "relevance": round(t["relevance"] / t["n"], 2),
                           "person": round(100 * t["person"] / t["n"], 1)}
    print(json.dumps(result, indent=1))
    with open(os.path.join(args.out, "figures.json"), "w") as f:
        json.dump(result, f, indent=1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("sheet")
    s.add_argument("set")
    s.add_argument("out")
    s.add_argument("--lng", default=os.path.join(ROOT, "Zarn.Lng"))
    s.add_argument("--lab", default=os.path.join(ROOT, "build", "zarn-lab"))
    s.add_argument("--seed", type=int, default=1)
    g = sub.add_parser("score")
    g.add_argument("out")
    args = parser.parse_args()
    make_sheet(args) if args.command == "sheet" else score(args)


if __name__ == "__main__":
    main()
