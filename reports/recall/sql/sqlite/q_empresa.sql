-- The companies the user may see, code and name; the report window lists
-- them as "( 01) NAME" beside "<Todas>".
SELECT e.codigo_empresa, e.razao_social
  FROM tulmo_fis.empresa e
 WHERE permissao_empresa(e.codigo_empresa) = 1
