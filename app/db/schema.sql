-- Runs at every start: every statement must be safe on a database it already set up.

CREATE TABLE IF NOT EXISTS customers (
    id            TEXT PRIMARY KEY,
    customer_code TEXT NOT NULL,
    name          TEXT NOT NULL,
    mobile        TEXT,
    email         TEXT,
    company       TEXT,
    address       TEXT,
    updated_at    TEXT NOT NULL,
    dirty         INTEGER NOT NULL DEFAULT 1,
    local_rev     INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS invoices (
    id            TEXT PRIMARY KEY,
    customer_id   TEXT NOT NULL,
    invoice_no    TEXT NOT NULL,
    date          TEXT NOT NULL,
    awb           TEXT,
    awb_date      TEXT,
    service       TEXT,
    qty_weight    TEXT,
    total_package TEXT,
    gross_weight  TEXT,
    shipment_mode TEXT,
    amount        REAL NOT NULL DEFAULT 0,
    paid_amount   REAL NOT NULL DEFAULT 0,
    due_amount    REAL NOT NULL DEFAULT 0,
    note          TEXT,
    updated_at    TEXT NOT NULL,
    dirty         INTEGER NOT NULL DEFAULT 1,
    local_rev     INTEGER NOT NULL DEFAULT 0
);

-- local_rev (customers, invoices, payments, expenses) grows with every local write, so an
-- acknowledged push clears the mark only of rows unchanged since it read them.

-- Line items are local only; they go with their invoice.
CREATE TABLE IF NOT EXISTS invoice_items (
    id         TEXT PRIMARY KEY,
    invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    position   INTEGER NOT NULL,
    particular TEXT NOT NULL,
    amount     REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS payments (
    id          TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL,
    invoice_id  TEXT NOT NULL,
    date        TEXT NOT NULL,
    amount      REAL NOT NULL,
    method      TEXT NOT NULL,
    note        TEXT,
    synced      INTEGER NOT NULL DEFAULT 0,
    local_rev   INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS expenses (
    id        TEXT PRIMARY KEY,
    date      TEXT NOT NULL,
    category  TEXT NOT NULL,
    amount    REAL NOT NULL,
    note      TEXT,
    synced    INTEGER NOT NULL DEFAULT 0,
    local_rev INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS expense_categories (
    id         TEXT PRIMARY KEY,
    name       TEXT NOT NULL UNIQUE,
    is_active  INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS services (
    id            TEXT PRIMARY KEY,
    category      TEXT NOT NULL DEFAULT '',
    name          TEXT NOT NULL,
    default_price REAL,
    is_active     INTEGER NOT NULL DEFAULT 1,
    created_at    TEXT NOT NULL
);

-- Attachment rows outlive their invoice (the copied files stay on disk), so no reference.
CREATE TABLE IF NOT EXISTS invoice_attachments (
    id          TEXT PRIMARY KEY,
    invoice_id  TEXT NOT NULL,
    filename    TEXT NOT NULL,
    stored_path TEXT NOT NULL,
    uploaded_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS pending_deletes (
    id     TEXT NOT NULL,
    entity TEXT NOT NULL,
    PRIMARY KEY (id, entity)
);

CREATE TABLE IF NOT EXISTS app_config (
    key   TEXT PRIMARY KEY,
    value TEXT
);

CREATE INDEX IF NOT EXISTS idx_customers_name ON customers(name);
-- Covers the per-customer totals and the dashboard sums without reading the invoice rows.
CREATE INDEX IF NOT EXISTS idx_invoices_customer_totals ON invoices(customer_id, amount, paid_amount, due_amount);
CREATE INDEX IF NOT EXISTS idx_invoice_items_invoice ON invoice_items(invoice_id, position);
CREATE INDEX IF NOT EXISTS idx_payments_invoice ON payments(invoice_id);
CREATE INDEX IF NOT EXISTS idx_payments_customer ON payments(customer_id);
CREATE INDEX IF NOT EXISTS idx_expenses_date ON expenses(date);
CREATE INDEX IF NOT EXISTS idx_attachments_invoice ON invoice_attachments(invoice_id);
-- The month queries match "YYYY-MM%" with LIKE, which SQLite narrows only through an index of
-- this collation (LIKE ignores case).
CREATE INDEX IF NOT EXISTS idx_payments_date_like ON payments(date COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_expenses_date_like ON expenses(date COLLATE NOCASE);
