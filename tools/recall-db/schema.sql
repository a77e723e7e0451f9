-- Server objects of a plant database on PostgreSQL, besides the plant tables
-- (those come from the schema catalogue and exist before this script runs).
-- Applied once, by the administrator, inside the transaction that creates the
-- plant database (recall-db init --server ...).

-- The one-row table of "select ... from dual".
CREATE TABLE tulmo.dual (dummy varchar(1) NOT NULL);
INSERT INTO tulmo.dual (dummy) VALUES ('X');

-- Plant logins and the companies each may see. todas_empresas = 1: every
-- company. The logins themselves are PostgreSQL roles.
CREATE TABLE tulmo.usuario (
    login text PRIMARY KEY,
    todas_empresas integer NOT NULL DEFAULT 0
);
CREATE TABLE tulmo.usuario_empresa (
    login text NOT NULL,
    codigo_empresa bigint NOT NULL,
    PRIMARY KEY (login, codigo_empresa)
);

-- National-language formats of the session: day/month/year date texts are
-- read as dates. The output stays ISO: with 'SQL, DMY' the Qt driver would
-- hand out invalid date-times.
CREATE FUNCTION tulmo.set_nls_parameters() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('datestyle', 'ISO, DMY', false);
END
$$;

-- The session's current company lives in the session (not the transaction).
CREATE FUNCTION tulmo.set_empresa(p_empresa double precision) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    -- ::integer refuses a code outside the 32-bit range (and NaN, infinity)
    -- instead of storing a company that get_empresa cannot read back.
    PERFORM set_config('tulmo.empresa', coalesce(round(p_empresa)::integer, 0)::text, false);
END
$$;

CREATE FUNCTION tulmo.get_empresa() RETURNS integer
LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN coalesce(nullif(current_setting('tulmo.empresa', true), ''), '0')::integer;
END
$$;

-- 1 when the login of the session may see the company, else 0. session_user
-- is the login even after SET ROLE.
CREATE FUNCTION tulmo.permissao_empresa(p_codigo_empresa numeric) RETURNS integer
LANGUAGE plpgsql STABLE AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM tulmo.usuario u
               WHERE u.login = session_user AND u.todas_empresas = 1)
       OR EXISTS (SELECT 1 FROM tulmo.usuario_empresa ue
                  WHERE ue.login = session_user AND ue.codigo_empresa = p_codigo_empresa) THEN
        RETURN 1;
    END IF;
    RETURN 0;
END
$$;

-- Supplier and farm of a slaughter lot, through its cattle purchase order.
CREATE FUNCTION tulmo_pec.nome_pecuarista_lote(p_id_lote_abate bigint) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_nome text;
BEGIN
    SELECT o.nome_pecuarista INTO v_nome
      FROM tulmo_pec.lote_abate la
      JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado
     WHERE la.id_lote_abate = p_id_lote_abate;
    RETURN v_nome;
END
$$;

CREATE FUNCTION tulmo_pec.propriedade_rural_lote(p_id_lote_abate bigint) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_propriedade text;
BEGIN
    SELECT o.propriedade_rural INTO v_propriedade
      FROM tulmo_pec.lote_abate la
      JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado
     WHERE la.id_lote_abate = p_id_lote_abate;
    RETURN v_propriedade;
END
$$;

-- Only the application role runs the routines.
REVOKE ALL ON FUNCTION tulmo.set_nls_parameters(), tulmo.set_empresa(double precision), tulmo.get_empresa(),
    tulmo.permissao_empresa(numeric), tulmo_pec.nome_pecuarista_lote(bigint),
    tulmo_pec.propriedade_rural_lote(bigint) FROM PUBLIC;

-- Administration (run by the administrator only; names and passwords reach
-- the server as bound values and are quoted here).

-- The application role: NOLOGIN, SELECT on every plant table, EXECUTE on the
-- routines above. Logins are members with NOINHERIT, so a login reads
-- nothing until it runs SET ROLE. PostgreSQL has no role passwords: the
-- membership the administrator grants stands in for the role password.
CREATE FUNCTION tulmo.preparar_papel(p_papel text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_schema text;
BEGIN
    BEGIN
        EXECUTE format('CREATE ROLE %I NOLOGIN', p_papel);
    EXCEPTION WHEN duplicate_object OR unique_violation THEN
        NULL; -- one role serves every plant database of the cluster
    END;
    FOREACH v_schema IN ARRAY ARRAY['tulmo', 'tulmo_fis', 'tulmo_pec', 'tulmo_pcp', 'tulmo_ven'] LOOP
        EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', v_schema, p_papel);
        EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA %I TO %I', v_schema, p_papel);
    END LOOP;
    EXECUTE format('GRANT EXECUTE ON FUNCTION tulmo.set_nls_parameters(), tulmo.set_empresa(double precision), '
                   'tulmo.get_empresa(), tulmo.permissao_empresa(numeric), '
                   'tulmo_pec.nome_pecuarista_lote(bigint), tulmo_pec.propriedade_rural_lote(bigint) TO %I',
                   p_papel);
END
$$;

-- A plant login: created LOGIN NOINHERIT when missing (an existing role is
-- kept as it is), made a member of the application role, recorded with its
-- "every company" flag.
CREATE FUNCTION tulmo.criar_login(p_login text, p_senha text, p_papel text, p_todas_empresas integer)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_login) THEN
        EXECUTE format('CREATE ROLE %I LOGIN NOINHERIT PASSWORD %L', p_login, p_senha);
    END IF;
    EXECUTE format('GRANT %I TO %I', p_papel, p_login);
    INSERT INTO tulmo.usuario (login, todas_empresas) VALUES (p_login, p_todas_empresas)
        ON CONFLICT (login) DO UPDATE SET todas_empresas = EXCLUDED.todas_empresas;
END
$$;

REVOKE ALL ON FUNCTION tulmo.preparar_papel(text), tulmo.criar_login(text, text, text, integer) FROM PUBLIC;
