-- The company list of the report window: every company the user may see,
-- as "( 01) NAME" (the sign position blank, two digits, hashes when the code
-- does not fit), plus "<Todas>" with code 0, sorted by that text.
SELECT codigo_empresa, razao_social FROM (
  SELECT e.codigo_empresa AS codigo_empresa,
         '(' || CASE
                  WHEN e.codigo_empresa BETWEEN 0 AND 99 THEN ' ' || substr('0' || e.codigo_empresa, -2)
                  WHEN e.codigo_empresa BETWEEN -99 AND -1 THEN '-' || substr('0' || (-e.codigo_empresa), -2)
                  ELSE '###'
                END || ') ' || e.razao_social AS razao_social
    FROM tulmo_fis.empresa e
   WHERE permissao_empresa(e.codigo_empresa) = 1
  UNION ALL
  SELECT 0 AS codigo_empresa, '<Todas>' AS razao_social FROM dual
) ORDER BY razao_social
