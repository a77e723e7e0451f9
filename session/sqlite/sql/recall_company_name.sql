-- The name of company :c when the session may see it; no row otherwise.
SELECT razao_social FROM tulmo_fis.empresa WHERE codigo_empresa = :c AND permissao_empresa(codigo_empresa) = 1
