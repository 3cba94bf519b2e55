-- The tables Morlane keeps its synchronised assistants, assistant files and
-- prompts in, on the user's own PostgreSQL server (version 13 or later).
--
-- Morlane creates them itself on first use when its database user may create
-- a schema in the database (the database's owner may). Otherwise run this
-- file once as the owner or another privileged user:
--
--     psql "host=HOST dbname=DATABASE user=OWNER" -f morlane-cloud.sql
--
-- Running it again changes nothing. Several users may share one database:
-- row-level security keeps each user's rows to that user alone.

BEGIN;

CREATE SCHEMA IF NOT EXISTS morlane;

-- One zone per owner and name: the epoch changes when the zone is made
-- again, which tells every machine that its change tokens have expired;
-- last_number is the number of the zone's latest change. The row named
-- "morlane.push-channel" (the listener's channel zone) holds no records: its
-- epoch is the secret the user's change notifications are sent under, as
-- the channel "morlane_" and the epoch's hex digits, so only the user can
-- listen to them.
CREATE TABLE IF NOT EXISTS morlane.zones (
    owner name NOT NULL DEFAULT current_user,
    name text NOT NULL,
    epoch uuid NOT NULL DEFAULT gen_random_uuid(),
    last_number bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (owner, name)
);

-- One row per record. fields is a JSON object of typed values; a deleted
-- record stays as a tombstone (deleted, no fields) so other machines learn
-- of the deletion. change_number orders every change within its zone.
CREATE TABLE IF NOT EXISTS morlane.records (
    owner name NOT NULL DEFAULT current_user,
    zone text NOT NULL,
    name text NOT NULL,
    type text NOT NULL,
    fields jsonb NOT NULL,
    change_number bigint NOT NULL,
    deleted boolean NOT NULL DEFAULT false,
    modified timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (owner, zone, name),
    FOREIGN KEY (owner, zone) REFERENCES morlane.zones (owner, name) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS records_by_change
    ON morlane.records (owner, zone, change_number);

-- Every user, the tables' owner included, sees and changes only the rows
-- it owns.
ALTER TABLE morlane.zones ENABLE ROW LEVEL SECURITY;
ALTER TABLE morlane.zones FORCE ROW LEVEL SECURITY;
ALTER TABLE morlane.records ENABLE ROW LEVEL SECURITY;
ALTER TABLE morlane.records FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS zones_of_owner ON morlane.zones;
CREATE POLICY zones_of_owner ON morlane.zones
    USING (owner = current_user) WITH CHECK (owner = current_user);
DROP POLICY IF EXISTS records_of_owner ON morlane.records;
CREATE POLICY records_of_owner ON morlane.records
    USING (owner = current_user) WITH CHECK (owner = current_user);

-- No TRUNCATE, which row-level security does not cover.
GRANT USAGE ON SCHEMA morlane TO PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON morlane.zones, morlane.records TO PUBLIC;

COMMIT;
