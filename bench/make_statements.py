#!/usr/bin/env python3
"""Writes synthetic bank, card and brokerage statements for the benchmarks.

    make_statements.py --format FORMAT -n N [--seed S] [--accounts KEY,...]
                       [--newline lf|crlf|none] [--out PATH]

FORMAT:
  ofx-sgml         OFX 1.02 SGML: bank accounts (chk, sav, mmk) under BANKMSGSRSV1 and cards
                   (visa, mc) under CREDITCARDMSGSRSV1; leaves unclosed, aggregates closed.
  ofx-xml          the same statement as OFX 2.1.1 XML, every element closed.
  ofx-invest-sgml  brokerage accounts (brk, ira) under INVSTMTMSGSRSV1: BUYSTOCK, SELLSTOCK,
  ofx-invest-xml   BUYMF, SELLMF, INCOME, REINVEST and INVBANKTRAN, positions, balances and a
                   SECLISTMSGSRSV1 naming every security.
  qif              category, security and account lists, then a register per account: Bank and
                   CCard records with split lines (S/E/$), Invst records with actions.
  qif-bank         one register without lists: !Type:Bank, or !Type:CCard for a card account
                   (the first account given, else chk).

N is the exact number of transactions the readers deliver, spread over the accounts. The same
arguments give the same bytes. Payees, memos and security names carry accented and other non-ASCII
letters and an escaped "&", so that decoding is part of what is measured. Output is UTF-8.
--newline none puts the OFX body on one line, as some banks send it. PATH "-" (the default) is
standard output. Python 3 standard library only.
"""

import argparse
import datetime as dt
import math
import random
import sys

# --------------------------------------------------------------------------------------------
# What the statements are made of

# key: (kind, name, OFX ids, OFX date style, QIF date style, share of OFX, share of QIF)
ACCOUNTS = {
    "chk": ("bank", "Daily Checking", ("026009593", "7730114482", "CHECKING"), "tz", "mdy", 50, 36),
    "sav": ("bank", "Rainy Day Savings", ("026009593", "7730119054", "SAVINGS"), "day", "short", 8, 8),
    "mmk": ("bank", "Reserve Money Market", ("011000138", "000412398871", "MONEYMRKT"), "ms",
            "padded", 6, 4),
    "visa": ("card", "Travel Visa", ("4000123412341234",), "gmt", "mdy", 24, 24),
    "mc": ("card", "Everyday Mastercard", ("5454545454545454",), "plain", "mdy-bare", 12, 13),
    "brk": ("invest", "Taxable Brokerage", ("broker.example.org", "QX7-530118"), "tz", "padded",
            65, 10),
    "ira": ("invest", "Retirement IRA", ("broker.example.org", "QX7-771204"), "ms", "mdy", 35, 5),
}

# (payee, category, typical amount in dollars)
SHOPS = [
    ("Boulangerie de l'Étoile", "Food:Groceries", 14),
    ("Käserei Grünwald", "Food:Groceries", 26),
    ("Harbour Greens Market", "Food:Groceries", 72),
    ("Mercearia São Bento", "Food:Groceries", 41),
    ("Fromagerie Chênevert", "Food:Groceries", 33),
    ("Kaffeehaus Würfel", "Food:Coffee", 6),
    ("Café Noël & Fils", "Food:Dining", 29),
    ("Taquería Doña Inés", "Food:Dining", 22),
    ("Smørrebrød Hjørnet", "Food:Dining", 35),
    ("Trattoria Località", "Food:Dining", 58),
    ("Ramen Ōkami", "Food:Dining", 19),
    ("Ζωή Greek Taverna", "Food:Dining", 44),
    ("Pierogarnia Łódź", "Food:Dining", 17),
    ("Crossroads Fuel 2218", "Car:Fuel", 51),
    ("Atelier Mécanique Gérard", "Car:Repairs", 290),
    ("Downtown Parking", "Car:Parking", 16),
    ("Bücherstube Märchen", "Leisure:Books", 21),
    ("Kino Kosmos", "Leisure:Cinema", 24),
    ("Streamcast™ Family", "Leisure:Subscriptions", 15),
    ("Möbel Fjällström", "Home:Furniture", 420),
    ("Tool & Timber Depot", "Home:Repairs", 63),
    ("Apotheke Sankt Jürgen", "Health:Pharmacy", 19),
    ("Clínica Dental Peña", "Health:Dental", 160),
    ("Optique Lumière", "Health:Eyes", 110),
    ("Hôtel Belle Époque", "Travel:Hotels", 230),
    ("Skyward Airlines", "Travel:Flights", 340),
    ("Metro Transit Card", "Travel:Transit", 4),
    ("Boutique Côté Jardin", "Shopping:Clothes", 76),
    ("Игрушки Toy Store", "Shopping:Toys", 31),
    ("WebMart Order*7H2Q", "Shopping", 38),
]

# (payee, category, typical amount, OFX type)
BILLS = [
    ("Northgate Electric & Gas", "Bills:Energy", 120, "DIRECTDEBIT"),
    ("City Water Works", "Bills:Water", 48, "DIRECTDEBIT"),
    ("Parlo Mobile", "Bills:Phone", 62, "DIRECTDEBIT"),
    ("Assurances Mutuelles Québec", "Insurance:Car", 115, "DIRECTDEBIT"),
    ("Hillside Home Loans", "Housing:Mortgage", 1740, "REPEATPMT"),
    ("Élan Sports Club", "Health:Sport", 42, "REPEATPMT"),
]

PEOPLE = ["Anaïs Moreau", "Jörg Brandt", "Marisol Ibáñez", "Åsa Lindqvist", "Tomás Ó Briain",
          "Zdeněk Horák", "Leilani Kahale", "Ingrid Sæther", "Gonçalo Araújo", "Dmitri Волков"]

PLACES = ["LYON FR", "GENÈVE CH", "PORTO PT", "DÜSSELDORF", "BOSTON MA", "MONTRÉAL QC",
          "ÅRHUS DK", "DENVER CO", "SEVILLA ES", "KRAKÓW PL"]

MEMOS = ["Facture n° {n}", "Acompte 30 % – commande {n}", "Remboursement frais de déplacement",
         "€{n} EUR converted @ 1.0913", "Gift for Chloé’s birthday", "Order {n} “priority”",
         "Shared dinner (¼ each)", "Quarterly dues Q{q}"]

EMPLOYERS = ["Brightwater Labs Payroll", "Société Lambert d'Études"]

# (name, ticker, kind): kind stock or fund
SECURITIES = [
    ("Arcturus Genomics Inc.", "ARGN", "stock"), ("Bérénice Mining Ltd", "BRNM", "stock"),
    ("Coastal Microdevices", "CMDV", "stock"), ("Énergies Renouvelables du Nord SA", "ERDN", "stock"),
    ("Fjordlys Shipping ASA", "FJKS", "stock"), ("Granite Peak Foods", "GPKF", "stock"),
    ("Höhenflug Aerospace AG", "HHFA", "stock"), ("Ironbridge Rail", "IBRL", "stock"),
    ("Jardín Verde Agrícola", "JVAG", "stock"), ("Kestrel Software", "KSTL", "stock"),
    ("Lumen Østerby Optics", "LMOO", "stock"), ("Meridian Water & Power", "MDWP", "stock"),
    ("Northwood Retail", "NWRT", "stock"), ("Østfold Salmon Farms", "OSFF", "stock"),
    ("Pinecrest Bancorp", "PCBC", "stock"), ("Zürcher Präzisionswerk AG", "ZPWK", "stock"),
    ("Alderwood Total Market Index", "ALTMX", "fund"), ("Beacon Intl Équilibre Fund", "BIEFX", "fund"),
    ("Calm Harbor Bond Fund", "CHBFX", "fund"), ("Summit Dividend Growth", "SMDGX", "fund"),
    ("Tranquila Money Market", "TQMMX", "fund"), ("Northern Lights 2050", "NL50X", "fund"),
]

CATEGORY_LIST = sorted({c for _, c, _ in SHOPS} | {c for _, c, _, _ in BILLS} | {
    "Salary", "Taxes:Federal", "Taxes:State", "Insurance:Health", "Interest Income",
    "Dividends", "Bank Fees", "Cash", "Gifts", "Refunds", "Other Income", "Interest Paid"})
INCOME_CATEGORIES = {"Salary", "Interest Income", "Dividends", "Refunds", "Other Income"}

START = dt.datetime(2005, 1, 3)
END = dt.datetime(2024, 12, 31, 23, 59, 59)


# --------------------------------------------------------------------------------------------
# Small helpers

def shares(n, weights):
    """n split in proportion to weights, largest remainders first, summing to n exactly."""
    total = sum(weights)
    exact = [n * w / total for w in weights]
    parts = [int(x) for x in exact]
    by_remainder = sorted(range(len(weights)), key=lambda i: parts[i] - exact[i])
    for i in by_remainder[:n - sum(parts)]:
        parts[i] += 1
    return parts


def cents_text(cents, grouped=False):
    whole, frac = divmod(abs(cents), 100)
    body = f"{whole:,}" if grouped else str(whole)
    return f"{'-' if cents < 0 else ''}{body}.{frac:02d}"


def typical(rng, dollars, spread=0.6):
    return max(1, int(dollars * 100 * math.exp(rng.gauss(0.0, spread))))


def moments(rng, n):
    """n ascending times between START and END, one in each equal slice."""
    span = (END - START).total_seconds()
    step = span / max(n, 1)
    for i in range(n):
        yield START + dt.timedelta(seconds=int((i + rng.random()) * step))


def ofx_time(t, style):
    day = f"{t.year:04d}{t.month:02d}{t.day:02d}"
    if style == "day":
        return day
    clock = f"{day}{t.hour:02d}{t.minute:02d}{t.second:02d}"
    if style == "plain":
        return clock
    if style == "gmt":
        u = t + dt.timedelta(hours=5)
        return f"{u.year:04d}{u.month:02d}{u.day:02d}{u.hour:02d}{u.minute:02d}{u.second:02d}.000[0:GMT]"
    # Roughly when the clocks are forward; the readers only need both offsets to appear.
    zone = "[-4:EDT]" if 4 <= t.month <= 10 else "[-5:EST]"
    return clock + (".000" if style == "ms" else "") + zone


def qif_time(t, style):
    if style == "mdy":
        return f"{t.month:02d}/{t.day:02d}/{t.year}"
    if style == "mdy-bare":
        return f"{t.month}/{t.day}/{t.year}"
    if style == "short":
        return f"{t.month}/{t.day}'{t.year % 100:02d}"
    return f"{t.month:>2}/{t.day:>2}'{t.year % 100:02d}"  # padded, as older programs write it


def units_text(units):
    return f"{units:.3f}".rstrip("0").rstrip(".")


def escaped(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def memo_text(rng, t):
    return rng.choice(MEMOS).format(n=rng.randint(1000, 99999), q=(t.month + 2) // 3)


# --------------------------------------------------------------------------------------------
# Transactions

class Entry:
    """One bank or card transaction, or a cash movement in a brokerage account."""
    __slots__ = ("when", "kind", "cents", "ident", "check", "name", "memo", "category", "parts",
                 "cleared", "number", "address", "user_date", "ref", "sic")

    def __init__(self, kind, cents, name, category=None, memo=None, **extra):
        self.kind, self.cents, self.name, self.category, self.memo = kind, cents, name, category, memo
        self.when = self.ident = self.check = self.parts = self.cleared = None
        self.number = self.address = self.user_date = self.ref = self.sic = None
        for key, value in extra.items():
            setattr(self, key, value)


def bank_entries(seed, key, n):
    """The transactions of one bank or card account, oldest first."""
    rng = random.Random(f"{seed}|{key}")
    kind = ACCOUNTS[key][0]
    check = 2000 + rng.randint(0, 300)
    for i, t in enumerate(moments(rng, n)):
        r = rng.random()
        if kind == "card":
            e = card_entry(rng, t, r)
        elif key == "sav":
            e = savings_entry(rng, r)
        elif key == "mmk":
            e = reserve_entry(rng, r)
        else:
            e = checking_entry(rng, t, r, i)
        if e.kind == "CHECK":
            check += 1
            e.check = e.number = str(check)
            if e.name is None:
                e.name = f"CHECK {check}"
        e.when = t
        e.ident = f"{key.upper()}{t.year:04d}{t.month:02d}{t.day:02d}{i:08d}"
        # The newest weeks are not reconciled yet.
        e.cleared = "" if (END - t).days < 30 else rng.choice(("X", "X", "*", ""))
        yield e


def shop_entry(rng, t, kind):
    shop = rng.randrange(len(SHOPS))
    name, category, dollars = SHOPS[shop]
    e = Entry(kind, -typical(rng, dollars), name, category, sic=str(5200 + shop * 23))
    if rng.random() < 0.4:
        e.memo = f"CARD PURCHASE {t.month:02d}/{t.day:02d} {rng.choice(PLACES)}"
    elif rng.random() < 0.2:
        e.memo = memo_text(rng, t)
    if category == "Food:Groceries" and rng.random() < 0.25:
        household = -rng.randint(1, max(1, -e.cents - 1))
        e.parts = [("Food:Groceries", "Food", e.cents - household),
                   ("Home:Repairs", "Cleaning things", household)]
    return e


def refund_entry(rng, t):
    """A purchase from a shop given back: credited, filed under Refunds, in one piece."""
    e = shop_entry(rng, t, "CREDIT")
    e.cents, e.category, e.parts = -e.cents, "Refunds", None
    return e


def checking_entry(rng, t, r, i):
    if r < 0.36:
        return shop_entry(rng, t, "POS" if rng.random() < 0.6 else "DEBIT")
    if r < 0.41:
        return Entry("ATM", -2000 * rng.randint(1, 15), "ATM CASH WITHDRAWAL", "Cash",
                     f"ATM {rng.choice(PLACES)} {rng.randint(100, 999)}", number="ATM")
    if r < 0.46:
        e = Entry("CHECK", -typical(rng, 210, 0.9), rng.choice(PEOPLE) if rng.random() < 0.5 else None,
                  rng.choice(("Gifts", "Home:Repairs", "Housing:Mortgage")))
        if rng.random() < 0.15:
            e.address = [f"{rng.randint(2, 980)} Chemin des Érables", "Sherbrooke QC J1H 2K9"]
        return e
    if r < 0.51:
        # A pay slip: the net pay, with gross and deductions as split lines.
        net, federal, state = typical(rng, 3100, 0.2), typical(rng, 540, 0.2), typical(rng, 160, 0.2)
        health = 12_840
        return Entry("DIRECTDEP", net, EMPLOYERS[i % 2], "Salary",
                     f"PAYROLL ID {rng.randint(10**7, 10**8 - 1)}", number="DEP",
                     parts=[("Salary", "Gross pay", net + federal + state + health),
                            ("Taxes:Federal", "Federal tax", -federal),
                            ("Taxes:State", "State tax", -state),
                            ("Insurance:Health", "Health plan", -health)])
    if r < 0.63:
        payee, category, dollars, kind = rng.choice(BILLS)
        return Entry(kind, -typical(rng, dollars, 0.15), payee, category,
                     f"Contract {rng.randint(10**5, 10**6 - 1)}" if rng.random() < 0.4 else None,
                     number="EFT")
    if r < 0.71:
        out = rng.random() < 0.5
        return Entry("XFER", typical(rng, 500, 0.8) * (-1 if out else 1),
                     "Transfer to Savings ...9054" if out else "Transfer from Savings ...9054",
                     "[Rainy Day Savings]", f"Confirmation {rng.randint(10**8, 10**9 - 1)}",
                     number="TXFR")
    if r < 0.75:
        return Entry("PAYMENT", -typical(rng, 900, 0.6), "VISA CARD PAYMENT", "[Travel Visa]",
                     "Online payment – thank you", number="EFT")
    if r < 0.79:
        return Entry("DEP", typical(rng, 380, 0.9), "Mobile Check Deposit", "Other Income",
                     f"Ref {rng.randint(10**5, 10**6 - 1)}", number="DEP")
    if r < 0.82:
        e = refund_entry(rng, t)
        e.memo = "Refund – returned goods"
        return e
    if r < 0.84:
        return Entry("SRVCHG", -rng.choice((300, 500, 1500)), "Frais de tenue de compte", "Bank Fees")
    if r < 0.85:
        return Entry("INT", rng.randint(1, 600), "Interest credit", "Interest Income")
    who = rng.choice(PEOPLE)
    out = rng.random() < 0.7
    return Entry("DEBIT" if out else "CREDIT", typical(rng, 55, 0.9) * (-1 if out else 1),
                 f"Sent to {who}" if out else f"Received from {who}", "Gifts",
                 memo_text(rng, t) if rng.random() < 0.5 else None)


def savings_entry(rng, r):
    if r < 0.35:
        return Entry("INT", rng.randint(10, 8000), "Interest Payment", "Interest Income")
    if r < 0.85:
        into = rng.random() < 0.55
        return Entry("XFER", typical(rng, 500, 0.8) * (1 if into else -1),
                     "Transfer from Checking ...4482" if into else "Transfer to Checking ...4482",
                     "[Daily Checking]", number="TXFR")
    return Entry("DEP", typical(rng, 1200, 0.8), "Branch Deposit", "Other Income",
                 "Dépôt au guichet – Côte-des-Neiges", number="DEP")


def reserve_entry(rng, r):
    if r < 0.3:
        return Entry("INT", rng.randint(10, 15000), "Interest Earned", "Interest Income")
    if r < 0.5:
        return Entry("DIV", rng.randint(10, 40000), "Dividend – Tranquila MM", "Dividends")
    if r < 0.85:
        into = rng.random() < 0.5
        return Entry("XFER", typical(rng, 4000, 0.9) * (1 if into else -1), "Sweep Transfer",
                     "[Daily Checking]", number="TXFR")
    return Entry("CHECK", -typical(rng, 2500, 0.9), rng.choice(PEOPLE), "Home:Repairs",
                 "Rénovation – 2ᵉ acompte" if rng.random() < 0.3 else None)


def card_entry(rng, t, r):
    if r < 0.84:
        e = shop_entry(rng, t, "DEBIT")
        e.name = f"{e.name.upper()[:20]} {rng.choice(PLACES)}"[:32]
        e.memo = None if rng.random() < 0.75 else e.memo
        e.parts = None
        e.ref = str(rng.randint(10**9, 10**10 - 1))
        e.user_date = t - dt.timedelta(days=rng.randint(0, 3))
        return e
    if r < 0.89:
        e = refund_entry(rng, t)
        e.name = f"REFUND {e.name.upper()}"[:32]
        return e
    if r < 0.94:
        return Entry("PAYMENT", typical(rng, 900, 0.6), "PAYMENT RECEIVED – THANK YOU",
                     "[Daily Checking]")
    if r < 0.97:
        return Entry("FEE", -typical(rng, 3, 0.7), "FOREIGN TRANSACTION FEE", "Bank Fees",
                     f"{rng.randint(5, 800)},{rng.randint(0, 99):02d} EUR – Straße & Platz")
    return Entry("INT", -typical(rng, 22, 0.8), "PURCHASE INTEREST CHARGE", "Interest Paid")


def price_of(index, t):
    """A security's price on a date: a slow drift and a swing, the same for every account."""
    name, _, kind = SECURITIES[index]
    years = (t - START).days / 365.25
    base = 12 + (sum(map(ord, name)) % 180)
    value = base * math.exp(0.05 * years) * (1 + 0.1 * math.sin(years * 2.3 + index))
    return round(value, 2 if kind == "stock" else 4)


class Trade:
    """One security transaction of a brokerage account."""
    __slots__ = ("when", "action", "ident", "security", "units", "price", "commission", "total",
                 "income", "memo")


def invest_entries(seed, key, n):
    """The transactions of one brokerage account: trades and income first, then cash movements
    (OFX keeps INVBANKTRAN after the others), each oldest first."""
    cash_count = n // 5
    trades = []
    rng = random.Random(f"{seed}|{key}|trades")
    held = {}
    stocks = [i for i, s in enumerate(SECURITIES) if s[2] == "stock"]
    funds = [i for i, s in enumerate(SECURITIES) if s[2] == "fund"]
    for i, t in enumerate(moments(rng, n - cash_count)):
        x = Trade()
        x.when, x.ident = t, f"{ACCOUNTS[key][2][1][-6:]}T{t.year:04d}{t.month:02d}{t.day:02d}{i:07d}"
        x.memo, x.commission, x.income = None, 0.0, None
        r = rng.random()
        owned = [s for s, units in held.items() if units > 0]
        if r < 0.42 or not owned:
            x.security = rng.choice(stocks if r < 0.3 else funds)
            x.action = "BUYSTOCK" if x.security in stocks else "BUYMF"
            x.price = price_of(x.security, t)
            spend = typical(rng, 3500, 0.8) / 100
            if x.action == "BUYSTOCK":
                x.units = float(max(1, int(spend / x.price)))
                x.commission = rng.choice((0.0, 4.95, 7.95))
            else:
                x.units = max(0.001, round(spend / x.price, 3))
            x.total = -round(x.units * x.price + x.commission, 2)
            held[x.security] = held.get(x.security, 0) + x.units
            if rng.random() < 0.6:
                x.memo = f"Achat {units_text(x.units)} {SECURITIES[x.security][1]} @ {x.price}"
        elif r < 0.58:
            x.security = rng.choice(owned)
            x.action = "SELLSTOCK" if x.security in stocks else "SELLMF"
            x.price = price_of(x.security, t)
            x.units = round(held[x.security] / 2, 3) if rng.random() < 0.6 else 0
            if x.units <= 0:
                x.units = held[x.security]
            held[x.security] -= x.units
            x.commission = 4.95 if x.action == "SELLSTOCK" else 0.0
            x.total = round(x.units * x.price - x.commission, 2)
            x.memo = f"Sold {units_text(x.units)} {SECURITIES[x.security][1]} – FIFO lot"
        elif r < 0.86:
            x.security = rng.choice(owned)
            x.action = "INCOME"
            x.income = rng.choice(("DIV", "DIV", "DIV", "INTEREST", "CGLONG", "CGSHORT"))
            x.total = typical(rng, 70, 0.9) / 100
            x.memo = f"Dividende – {SECURITIES[x.security][0]}"
        else:
            x.security = rng.choice(funds)
            x.action = "REINVEST"
            x.income = "DIV"
            x.price = price_of(x.security, t)
            x.units = max(0.001, round(typical(rng, 55, 0.8) / 100 / x.price, 3))
            x.total = -round(x.units * x.price, 2)
            held[x.security] = held.get(x.security, 0) + x.units
            x.memo = "Réinvestissement du dividende"
        trades.append(x)
    cash = []
    rng = random.Random(f"{seed}|{key}|cash")
    for i, t in enumerate(moments(rng, cash_count)):
        r = rng.random()
        if r < 0.35:
            e = Entry("CREDIT", typical(rng, 1800, 0.9), "Deposit from bank", "[Daily Checking]",
                      "From Daily Checking ...4482")
        elif r < 0.55:
            e = Entry("DEBIT", -typical(rng, 1400, 0.9), "Withdrawal to bank", "[Daily Checking]",
                      "To Daily Checking ...4482")
        elif r < 0.85:
            e = Entry("INT", rng.randint(1, 3500), "Interest – cash sweep", "Interest Income")
        else:
            e = Entry("FEE", -rng.choice((1000, 2500, 4500)), "Frais de garde annuels", "Bank Fees",
                      "Custody fee – “gold” tier")
        e.when = t
        e.ident = f"{ACCOUNTS[key][2][1][-6:]}C{t.year:04d}{t.month:02d}{t.day:02d}{i:07d}"
        cash.append(e)
    return trades, cash, held


def cusip_of(index):
    return f"{SECURITIES[index][1]:X<5}{index:03d}{sum(map(ord, SECURITIES[index][0])) % 10}"


# --------------------------------------------------------------------------------------------
# OFX

class OFXWriter:
    def __init__(self, out, xml, newline):
        self.out, self.xml, self.nl = out, xml, newline

    def header(self):
        nl = "\r\n" if self.nl == "\r\n" else "\n"
        if self.xml:
            self.out('<?xml version="1.0" encoding="UTF-8" standalone="no"?>' + nl +
                     '<?OFX OFXHEADER="200" VERSION="211" SECURITY="NONE" OLDFILEUID="NONE" '
                     'NEWFILEUID="NONE"?>' + nl)
        else:
            self.out(nl.join(("OFXHEADER:100", "DATA:OFXSGML", "VERSION:102", "SECURITY:NONE",
                              "ENCODING:UTF-8", "CHARSET:NONE", "COMPRESSION:NONE",
                              "OLDFILEUID:NONE", "NEWFILEUID:NONE", "", "")))

    def open(self, *tags):
        self.out("".join(f"<{tag}>{self.nl}" for tag in tags))

    def close(self, *tags):
        self.out("".join(f"</{tag}>{self.nl}" for tag in tags))

    def leaves(self, *pairs):
        """Elements with text: pairs of tag and value; a value of None is left out."""
        it = iter(pairs)
        if self.xml:
            text = "".join(f"<{tag}>{value}</{tag}>{self.nl}" for tag, value in zip(it, it)
                           if value is not None)
        else:
            text = "".join(f"<{tag}>{value}{self.nl}" for tag, value in zip(it, it)
                           if value is not None)
        self.out(text)

    def status(self):
        self.open("STATUS")
        self.leaves("CODE", "0", "SEVERITY", "INFO")
        self.close("STATUS")

    def signon(self, organisation, fid):
        self.open("SIGNONMSGSRSV1", "SONRS")
        self.status()
        self.leaves("DTSERVER", ofx_time(END + dt.timedelta(hours=9), "tz"), "LANGUAGE", "ENG")
        self.open("FI")
        self.leaves("ORG", escaped(organisation), "FID", fid)
        self.close("FI", "SONRS", "SIGNONMSGSRSV1")

    def entry(self, e, style):
        self.open("STMTTRN")
        self.leaves("TRNTYPE", e.kind, "DTPOSTED", ofx_time(e.when, style),
                    "DTUSER", None if e.user_date is None else ofx_time(e.user_date, style),
                    "TRNAMT", cents_text(e.cents), "FITID", e.ident, "CHECKNUM", e.check,
                    "REFNUM", e.ref, "SIC", e.sic, "NAME", escaped(e.name[:32]),
                    "MEMO", None if e.memo is None else escaped(e.memo))
        self.close("STMTTRN")

    def security_id(self, index):
        self.open("SECID")
        self.leaves("UNIQUEID", cusip_of(index), "UNIQUEIDTYPE", "CUSIP")
        self.close("SECID")

    def trade(self, x, style):
        self.open(x.action)
        inner = {"BUYSTOCK": "INVBUY", "BUYMF": "INVBUY", "SELLSTOCK": "INVSELL",
                 "SELLMF": "INVSELL"}.get(x.action)
        if inner:
            self.open(inner)
        self.open("INVTRAN")
        self.leaves("FITID", x.ident, "DTTRADE", ofx_time(x.when, style),
                    "DTSETTLE", ofx_time(x.when + dt.timedelta(days=2), style),
                    "MEMO", None if x.memo is None else escaped(x.memo))
        self.close("INVTRAN")
        self.security_id(x.security)
        if inner:
            self.leaves("UNITS", units_text(-x.units if inner == "INVSELL" else x.units),
                        "UNITPRICE", str(x.price),
                        "COMMISSION", f"{x.commission:.2f}" if x.commission else None,
                        "TOTAL", f"{x.total:.2f}", "SUBACCTSEC", "CASH", "SUBACCTFUND", "CASH")
            self.close(inner)
            if inner == "INVBUY":
                self.leaves("BUYTYPE", "BUY")
            else:
                self.leaves("SELLTYPE", "SELL")
        elif x.action == "INCOME":
            self.leaves("INCOMETYPE", x.income, "TOTAL", f"{x.total:.2f}", "SUBACCTSEC", "CASH",
                        "SUBACCTFUND", "CASH")
        else:
            self.leaves("INCOMETYPE", x.income, "TOTAL", f"{x.total:.2f}", "SUBACCTSEC", "CASH",
                        "UNITS", units_text(x.units), "UNITPRICE", str(x.price))
        self.close(x.action)


def write_ofx_bank(w, seed, keys, n):
    keys = [k for k in keys if ACCOUNTS[k][0] in ("bank", "card")]
    if not keys:
        raise SystemExit("no bank or card account among --accounts")
    counts = dict(zip(keys, shares(n, [ACCOUNTS[k][5] for k in keys])))
    w.header()
    w.open("OFX")
    w.signon("Banque Coopérative du Lac & Associés", "40417")
    uid = 500
    for kind, message_set, wrapper, statement, account in (
            ("bank", "BANKMSGSRSV1", "STMTTRNRS", "STMTRS", "BANKACCTFROM"),
            ("card", "CREDITCARDMSGSRSV1", "CCSTMTTRNRS", "CCSTMTRS", "CCACCTFROM")):
        members = [k for k in keys if ACCOUNTS[k][0] == kind]
        if not members:
            continue
        w.open(message_set)
        for key in members:
            _, _, ids, style, _, _, _ = ACCOUNTS[key]
            uid += 1
            w.open(wrapper)
            w.leaves("TRNUID", str(uid))
            w.status()
            w.open(statement)
            w.leaves("CURDEF", "USD")
            w.open(account)
            if kind == "bank":
                w.leaves("BANKID", ids[0], "ACCTID", ids[1], "ACCTTYPE", ids[2])
            else:
                w.leaves("ACCTID", ids[0])
            w.close(account)
            w.open("BANKTRANLIST")
            w.leaves("DTSTART", ofx_time(START, style), "DTEND", ofx_time(END, style))
            balance = 0
            for e in bank_entries(seed, key, counts[key]):
                w.entry(e, style)
                balance += e.cents
            w.close("BANKTRANLIST")
            for aggregate in ("LEDGERBAL", "AVAILBAL"):
                w.open(aggregate)
                w.leaves("BALAMT", cents_text(balance), "DTASOF", ofx_time(END, style))
                w.close(aggregate)
            w.close(statement, wrapper)
        w.close(message_set)
    w.close("OFX")


def write_ofx_invest(w, seed, keys, n):
    keys = [k for k in keys if ACCOUNTS[k][0] == "invest"]
    if not keys:
        raise SystemExit("no brokerage account among --accounts")
    counts = shares(n, [ACCOUNTS[k][5] for k in keys])
    w.header()
    w.open("OFX")
    w.signon("Courtage Élévation Securities", "7262")
    w.open("INVSTMTMSGSRSV1")
    for number, (key, count) in enumerate(zip(keys, counts)):
        _, _, ids, style, _, _, _ = ACCOUNTS[key]
        trades, cash, held = invest_entries(seed, key, count)
        w.open("INVSTMTTRNRS")
        w.leaves("TRNUID", str(900 + number))
        w.status()
        w.open("INVSTMTRS")
        w.leaves("DTASOF", ofx_time(END, style), "CURDEF", "USD")
        w.open("INVACCTFROM")
        w.leaves("BROKERID", ids[0], "ACCTID", ids[1])
        w.close("INVACCTFROM")
        w.open("INVTRANLIST")
        w.leaves("DTSTART", ofx_time(START, style), "DTEND", ofx_time(END, style))
        for x in trades:
            w.trade(x, style)
        for e in cash:
            w.open("INVBANKTRAN")
            w.entry(e, style)
            w.leaves("SUBACCTFUND", "CASH")
            w.close("INVBANKTRAN")
        w.close("INVTRANLIST")
        w.open("INVPOSLIST")
        for index, units in sorted(held.items()):
            if units <= 0:
                continue
            aggregate = "POSSTOCK" if SECURITIES[index][2] == "stock" else "POSMF"
            price = price_of(index, END)
            w.open(aggregate, "INVPOS")
            w.security_id(index)
            w.leaves("HELDINACCT", "CASH", "POSTYPE", "LONG", "UNITS", units_text(units),
                     "UNITPRICE", str(price), "MKTVAL", f"{units * price:.2f}",
                     "DTPRICEASOF", ofx_time(END, style))
            w.close("INVPOS", aggregate)
        w.close("INVPOSLIST")
        w.open("INVBAL")
        w.leaves("AVAILCASH", f"{sum(x.total for x in trades) + sum(e.cents for e in cash) / 100:.2f}",
                 "MARGINBALANCE", "0.00", "SHORTBALANCE", "0.00")
        w.close("INVBAL", "INVSTMTRS", "INVSTMTTRNRS")
    w.close("INVSTMTMSGSRSV1")
    w.open("SECLISTMSGSRSV1", "SECLIST")
    for index, (name, ticker, kind) in enumerate(SECURITIES):
        aggregate = "STOCKINFO" if kind == "stock" else "MFINFO"
        w.open(aggregate, "SECINFO")
        w.security_id(index)
        w.leaves("SECNAME", escaped(name), "TICKER", ticker, "UNITPRICE", str(price_of(index, END)),
                 "DTASOF", ofx_time(END, "tz"))
        w.close("SECINFO")
        w.leaves("STOCKTYPE" if kind == "stock" else "MFTYPE",
                 "COMMON" if kind == "stock" else "OPENEND")
        w.close(aggregate)
    w.close("SECLIST", "SECLISTMSGSRSV1", "OFX")


# --------------------------------------------------------------------------------------------
# QIF

QIF_TYPES = {"bank": "Bank", "card": "CCard", "invest": "Invst"}
QIF_ACTIONS = {"BUYSTOCK": "Buy", "BUYMF": "Buy", "SELLSTOCK": "Sell", "SELLMF": "Sell",
               "REINVEST": "ReinvDiv"}
QIF_INCOME = {"DIV": "Div", "INTEREST": "IntInc", "CGLONG": "CGLong", "CGSHORT": "CGShort"}


def qif_bank_record(e, style, nl):
    amount = cents_text(e.cents, grouped=True)
    lines = [f"D{qif_time(e.when, style)}", f"U{amount}", f"T{amount}"]
    if e.cleared:
        lines.append(f"C{e.cleared}")
    if e.number:
        lines.append(f"N{e.number}")
    lines.append(f"P{e.name}")
    if e.memo:
        lines.append(f"M{e.memo}")
    if e.address:
        lines += [f"A{line}" for line in e.address]
    if e.category:
        lines.append(f"L{e.category}")
    for category, memo, cents in e.parts or ():
        lines += [f"S{category}", f"E{memo}", f"${cents_text(cents, grouped=True)}"]
    lines.append("^")
    return nl.join(lines) + nl


def qif_cash_record(e, style, nl):
    amount = cents_text(abs(e.cents), grouped=True)
    action = {"CREDIT": "XIn", "DEBIT": "XOut", "INT": "IntInc"}.get(e.kind, "MiscExp")
    lines = [f"D{qif_time(e.when, style)}", f"N{action}", f"U{amount}", f"T{amount}", f"P{e.name}"]
    if e.memo:
        lines.append(f"M{e.memo}")
    if action != "IntInc":
        lines.append(f"L{e.category}")
    if action in ("XIn", "XOut"):
        lines.append(f"${amount}")
    lines.append("^")
    return nl.join(lines) + nl


def qif_trade_record(x, style, nl):
    lines = [f"D{qif_time(x.when, style)}"]
    name = SECURITIES[x.security][0]
    if x.action == "INCOME":
        amount = f"{x.total:,.2f}"
        lines += [f"N{QIF_INCOME[x.income]}", f"Y{name}", f"U{amount}", f"T{amount}"]
    else:
        amount = f"{abs(x.total):,.2f}"
        lines += [f"N{QIF_ACTIONS[x.action]}", f"Y{name}", f"I{x.price}", f"Q{units_text(x.units)}",
                  f"U{amount}", f"T{amount}"]
        if x.commission:
            lines.append(f"O{x.commission:.2f}")
    if x.memo:
        lines.append(f"M{x.memo}")
    lines.append("^")
    return nl.join(lines) + nl


def write_qif(out, seed, keys, n, nl, bank_only):
    if bank_only:
        keys = keys[:1]
        if ACCOUNTS[keys[0]][0] == "invest":
            raise SystemExit("qif-bank takes one bank or card account")
    counts = shares(n, [ACCOUNTS[k][6] for k in keys])
    if not bank_only:
        out(f"!Type:Cat{nl}" + "".join(
            f"N{c}{nl}{'I' if c in INCOME_CATEGORIES else 'E'}{nl}^{nl}" for c in CATEGORY_LIST))
        out(f"!Type:Security{nl}" + "".join(
            f"N{name}{nl}S{ticker}{nl}T{'Stock' if kind == 'stock' else 'Mutual Fund'}{nl}^{nl}"
            for name, ticker, kind in SECURITIES))
        out(f"!Option:AutoSwitch{nl}!Account{nl}")
        for key in keys:
            kind, name, ids = ACCOUNTS[key][:3]
            limit = f"L12,500.00{nl}" if kind == "card" else ""
            out(f"N{name}{nl}T{QIF_TYPES[kind]}{nl}DNo. ****{ids[-1][-4:]}{nl}{limit}^{nl}")
        out(f"!Clear:AutoSwitch{nl}")
    for key, count in zip(keys, counts):
        kind, name, _, _, style, _, _ = ACCOUNTS[key]
        if not bank_only:
            out(f"!Account{nl}N{name}{nl}T{QIF_TYPES[kind]}{nl}^{nl}")
        out(f"!Type:{QIF_TYPES[kind]}{nl}")
        if kind == "invest":
            trades, cash, _ = invest_entries(seed, key, count)
            # One register, oldest first, trades and cash movements interleaved.
            both = sorted([(x.when, 0, i) for i, x in enumerate(trades)] +
                          [(e.when, 1, i) for i, e in enumerate(cash)])
            for _, is_cash, i in both:
                out(qif_cash_record(cash[i], style, nl) if is_cash
                    else qif_trade_record(trades[i], style, nl))
        else:
            for e in bank_entries(seed, key, count):
                out(qif_bank_record(e, style, nl))


# --------------------------------------------------------------------------------------------

class Output:
    """Collects text and writes it as UTF-8 in large pieces."""

    def __init__(self, stream):
        self.stream, self.pieces, self.size = stream, [], 0

    def __call__(self, text):
        self.pieces.append(text)
        self.size += len(text)
        if self.size > 1 << 20:
            self.flush()

    def flush(self):
        self.stream.write("".join(self.pieces).encode("utf-8"))
        self.pieces, self.size = [], 0


FORMATS = ("ofx-sgml", "ofx-xml", "ofx-invest-sgml", "ofx-invest-xml", "qif", "qif-bank")
DEFAULT_ACCOUNTS = {"ofx-sgml": "chk,sav,mmk,visa,mc", "ofx-xml": "chk,sav,mmk,visa,mc",
                    "ofx-invest-sgml": "brk,ira", "ofx-invest-xml": "brk,ira",
                    "qif": ",".join(ACCOUNTS), "qif-bank": "chk"}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--format", required=True, choices=FORMATS)
    parser.add_argument("-n", "--transactions", type=int, required=True,
                        help="the exact number of transactions")
    parser.add_argument("--seed", default="1", help="any text; the same seed gives the same file")
    parser.add_argument("--accounts", default="",
                        help="account keys, comma-separated: " + ",".join(ACCOUNTS))
    parser.add_argument("--newline", choices=("lf", "crlf", "none"), default="lf",
                        help="line ends; none puts the OFX body on one line")
    parser.add_argument("-o", "--out", default="-", help="the file to write, - for standard output")
    args = parser.parse_args(argv)
    # Repeated keys would write an account twice under the same transaction ids; an empty list
    # ("--accounts ,") means the default, as no --accounts does.
    keys = list(dict.fromkeys(k for k in args.accounts.split(",") if k))
    keys = keys or DEFAULT_ACCOUNTS[args.format].split(",")
    for k in keys:
        if k not in ACCOUNTS:
            parser.error(f"unknown account {k!r}")
    if args.transactions < 0:
        parser.error("the number of transactions cannot be negative")
    is_qif = args.format.startswith("qif")
    if is_qif and args.newline == "none":
        parser.error("QIF is made of lines: --newline none is for OFX")
    newline = {"lf": "\n", "crlf": "\r\n", "none": ""}[args.newline]
    stream = sys.stdout.buffer if args.out == "-" else open(args.out, "wb")
    out = Output(stream)
    try:
        if is_qif:
            write_qif(out, args.seed, keys, args.transactions, newline, args.format == "qif-bank")
        else:
            w = OFXWriter(out, args.format.endswith("-xml"), newline)
            if "invest" in args.format:
                write_ofx_invest(w, args.seed, keys, args.transactions)
            else:
                write_ofx_bank(w, args.seed, keys, args.transactions)
            if not newline:
                out("\n")
        out.flush()
    finally:
        if stream is not sys.stdout.buffer:
            stream.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
