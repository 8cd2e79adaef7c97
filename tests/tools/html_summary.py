# Reads an HTML report as a browser rendered it (Chromium's --dump-dom) and prints what a person
# sees: the counts in JUnit's terms, each run that did not pass with its verdict and what decided
# it, whether the filter controls show, and the elements that only our page may hold.
import sys
from html.parser import HTMLParser

# JUnit's failure: the device failed; every other verdict that is not good is an error.
FAILURES = {"failed", "protocol error", "error reported"}
GOOD = {"passed", "answered"}


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.counts = {}
        self.runs = []  # [name, verdict, decided]
        self.elements = {"script": 0, "img": 0}
        self.controls = None
        self.capture = None  # the field the text goes to
        self.count_verdict = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in self.elements:
            self.elements[tag] += 1
        classes = (a.get("class") or "").split()
        if tag == "div" and a.get("id") == "controls":
            self.controls = "hidden" if "hidden" in a else "shown"
        if tag == "li" and "count" in classes:
            self.count_verdict = a["data-verdict"]
        if tag == "span" and "number" in classes and self.count_verdict:
            self.capture = "count"
        if tag == "article" and "run" in classes:
            self.runs.append(["", a["data-verdict"], ""])
        if tag == "span" and "name" in classes and self.runs:
            self.capture = "name"
        if tag == "strong" and "decided" in classes:
            self.capture = "decided"

    def handle_endtag(self, tag):
        if tag in ("span", "strong"):
            self.capture = None
        if tag == "li":
            self.count_verdict = None

    def handle_data(self, data):
        if self.capture == "count":
            self.counts[self.count_verdict] = int(data)
        elif self.capture == "name":
            self.runs[-1][0] += data
        elif self.capture == "decided":
            self.runs[-1][2] += data


page = Page()
with open(sys.argv[1], encoding="utf-8") as dump:
    page.feed(dump.read())
counted = {k: v for k, v in page.counts.items() if k != "answered"}
failures = sum(v for k, v in counted.items() if k in FAILURES)
skipped = counted.get("skipped", 0)
errors = sum(v for k, v in counted.items() if k not in FAILURES and k not in GOOD and k != "skipped")
print(f"tests={sum(counted.values())} failures={failures} errors={errors} skipped={skipped}")
for name, verdict, decided in sorted(page.runs):
    if verdict not in GOOD:
        print(f"  {name}: {verdict}" + (f": {decided}" if decided else ""))
print(f"controls {page.controls}")
print(" ".join(f"{tag}={count}" for tag, count in sorted(page.elements.items())))
