-- The company list of the report window: every company the user may see,
-- as "( 01) NAME" (to_char's '09' leaves the sign position blank), plus
-- "<Todas>" with code 0, sorted by that text byte by byte.
SELECT codigo_empresa, razao_social FROM (
  SELECT e.codigo_empresa AS codigo_empresa,
         '(' || to_char(e.codigo_empresa, '09') || ') ' || e.razao_social AS razao_social
    FROM tulmo_fis.empresa e
   WHERE tulmo.permissao_empresa(e.codigo_empresa) = 1
  UNION ALL
  SELECT 0 AS codigo_empresa, '<Todas>' AS razao_social FROM tulmo.dual
) t ORDER BY razao_social COLLATE "C"
